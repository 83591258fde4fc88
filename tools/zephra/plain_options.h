// The plain options of zephra print (--duplex, --colour ymck, ...): one
// table says which device mode fields each one sets, and to what. They only
// choose the device mode; the edits go through the same field setter as
// --set, which is applied after them and so has the last word.
#pragma once

#include <string>
#include <vector>

namespace zephra::tools {

struct PlainChoice {
    const char* Word;                     // "ymck", or "" for a flag
    std::vector<std::string> Assignments; // "FIELD=VALUE"; "#" in a name is the side
};

struct PlainOption {
    const char* Name;     // "colour" for --colour
    const char* Argument; // "FORMAT[,BACK]", "N", "R,G,B", or "" for a flag
    const char* Help;
    enum Kind {
        Flag,   // the one choice, when given
        Choice, // a word, or front,back words (per side)
        Number, // one integer into each field of the choice
        Triple, // three integers into fields [0], [1] and [2]
    } Type;
    const char* Group; // options of one group exclude each other
    std::vector<PlainChoice> Choices;
};

const std::vector<PlainOption>& PlainOptions();

// The assignments an option's value stands for, in order; false and *error
// naming the option and what it takes.
bool ExpandPlainOption(const PlainOption& option, const std::string& value,
                       std::vector<std::string>* assignments, std::string* error);

// The table as text, for settings --list.
std::string ListPlainOptions();

} // namespace zephra::tools
