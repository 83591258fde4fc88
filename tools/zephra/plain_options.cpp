/*
 * Translates short options into assignments to the driver's settings, all driven by one table.
 * ExpandPlainOption checks a value according to the option's kind and produces "field=value"
 * strings from the matching row, while ListPlainOptions prints the same rows as help, so the two
 * cannot drift apart. A '#' in a field stands for the side and becomes 0 for the front or 1 for
 * the back.
 */
#include "tools/zephra/plain_options.h"

#include <cerrno>
#include <cstdlib>

namespace zephra::tools {

namespace {

// What the last column holds depends on the kind. A Flag has one choice with complete assignments;
// Number and Triple have one choice with a bare field name, to which the value is added later; a
// Choice has one entry for each accepted word. Every row needs at least one choice with one
// assignment, because the expansion calls front() on both without a test.
std::vector<PlainOption> MakeOptions() {
    using K = PlainOption::Kind;
    // The settings page changes the secure image's orientation with the
    // card's, and remembers what it showed.
    auto orientation = [](const char* v) {
        return std::vector<std::string>{std::string("dmOrientation=") + v,
                                        std::string("UiOrientation=") + v,
                                        std::string("OvercoatOptions[0].SecureOrientation=") + v};
    };
    // Writes all four switches, so that exactly one is 1 whatever was set before: resin(2) gives
    // ResinTextOnly=1 and the other three =0.
    auto resin = [](int choice) {
        const char* names[] = {"ResinNever", "ResinAlways", "ResinTextOnly", "ResinExceptPicture"};
        std::vector<std::string> out;
        for (int i = 0; i < 4; ++i) {
            out.push_back(std::string("BlackOptions[#].") + names[i] + "=" +
                          (i == choice ? "1" : "0"));
        }
        return out;
    };
    return {
        {"duplex",
         "",
         "print both sides of each card (needs a duplex unit)",
         K::Flag,
         "sides",
         {{"", {"dmDuplex=3", "SideFlags=1"}}}},
        {"one-sided",
         "",
         "print one side of each card",
         K::Flag,
         "sides",
         {{"", {"dmDuplex=1", "SideFlags=0"}}}},
        {"portrait", "", "portrait cards", K::Flag, "orientation", {{"", orientation("1")}}},
        {"landscape", "", "landscape cards", K::Flag, "orientation", {{"", orientation("2")}}},
        {"copies",
         "N",
         "copies of each card, 1 to 9999",
         K::Number,
         "copies",
         {{"", {"dmCopies"}}}},
        {"colour",
         "FORMAT[,BACK]",
         "the panels of the front (and back): ymck colour and resin black, ymc colour only, kd "
         "diffusion black, kr resin black",
         K::Choice,
         "colour",
         {{"ymc", {"ColourFormat[#]=1"}},
          {"ymck", {"ColourFormat[#]=2"}},
          {"kd", {"ColourFormat[#]=3"}},
          {"kr", {"ColourFormat[#]=4"}}}},
        {"overcoat",
         "KIND[,BACK]",
         "overcoat of the front (and back): on, off, holographic, secure",
         K::Choice,
         "overcoat",
         {{"on", {"OvercoatOptions[#].OvercoatArea=1", "OvercoatOptions[#].SecureOvercoat=0"}},
          {"off", {"OvercoatOptions[#].OvercoatArea=2", "OvercoatOptions[#].SecureOvercoat=0"}},
          {"holographic",
           {"OvercoatOptions[#].OvercoatArea=1", "OvercoatOptions[#].SecureOvercoat=1"}},
          {"secure",
           {"OvercoatOptions[#].OvercoatArea=1", "OvercoatOptions[#].SecureOvercoat=2"}}}},
        {"resin",
         "USE[,BACK]",
         "what black goes to resin on a ymck side: text, all, never, except-picture",
         K::Choice,
         "resin",
         {{"never", resin(0)},
          {"all", resin(1)},
          {"text", resin(2)},
          {"except-picture", resin(3)}}},
        {"intensity",
         "R,G,B",
         "intensity of red, green and blue, -100 to 100 each",
         K::Triple,
         "intensity",
         {{"", {"Intensity"}}}},
        {"contrast",
         "R,G,B",
         "contrast of red, green and blue, -100 to 100 each",
         K::Triple,
         "contrast",
         {{"", {"Contrast"}}}},
        {"gamma",
         "N",
         "colour curve set: 0 none, 1 or 2 built in, 3 and above from the data file",
         K::Number,
         "gamma",
         {{"", {"GammaCurve"}}}},
        {"form",
         "FORM",
         "card form: cr80 (edge to edge) or white-border",
         K::Choice,
         "form",
         {{"cr80", {"dmPaperSize=557", "dmFormName=CR-80 Edge to Edge"}},
          {"white-border", {"dmPaperSize=542", "dmFormName=White Border"}}}},
    };
}

// Gives at least one part, even for an empty text. Empty parts are kept, so "ymck," gives "ymck"
// and "", and the empty one is later refused as an unknown word.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        // Without a further comma, npos - start is still at least the length left, so substr takes
        // the rest.
        parts.push_back(text.substr(start, comma - start));
        if (comma == std::string::npos) {
            return parts;
        }
        start = comma + 1;
    }
}

// Accepts a decimal number that fills the whole text: "12x" stops before the end, and an empty
// text would otherwise read as 0. The setting's own range is not tested here.
bool ParseInteger(const std::string& text, long* value) {
    // strtol sets errno on overflow but never clears it, so an old value would make a good number
    // fail.
    errno = 0;
    char* end = nullptr;
    *value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && *end == 0 && errno == 0;
}

// ForSide("ColourFormat[#]=2", 1) gives "ColourFormat[1]=2". Only the first '#' is replaced, and
// by a single digit; a text without one comes back unchanged.
std::string ForSide(const std::string& assignment, int side) {
    std::string out = assignment;
    const size_t hash = out.find('#');
    if (hash != std::string::npos) {
        out[hash] = static_cast<char>('0' + side);
    }
    return out;
}

std::string Words(const PlainOption& option) {
    std::string words;
    for (size_t i = 0; i < option.Choices.size(); ++i) {
        words += (i == 0 ? "" : ", ") + std::string(option.Choices[i].Word);
    }
    return words;
}

} // namespace

const std::vector<PlainOption>& PlainOptions() {
    // Built on the first call and kept until the program ends, so references to its rows stay
    // valid.
    static const std::vector<PlainOption> options = MakeOptions();
    return options;
}

// Use *assignments only when this returns true: with "ymck,blue" the front's assignment is already
// added when the second word is refused.
bool ExpandPlainOption(const PlainOption& option, const std::string& value,
                       std::vector<std::string>* assignments, std::string* error) {
    const std::string name = std::string("--") + option.Name;
    switch (option.Type) {
    case PlainOption::Flag:
        *assignments = option.Choices.front().Assignments;
        return true;
    case PlainOption::Number: {
        long n = 0;
        if (!ParseInteger(value, &n)) {
            *error = name + " takes a whole number, not \"" + value + "\"";
            return false;
        }
        for (const std::string& field : option.Choices.front().Assignments) {
            assignments->push_back(field + "=" + std::to_string(n));
        }
        return true;
    }
    case PlainOption::Triple: {
        const std::vector<std::string> parts = Split(value);
        long n[3];
        // The count is tested first, so the parts are indexed only when there are three.
        if (parts.size() != 3 || !ParseInteger(parts[0], &n[0]) || !ParseInteger(parts[1], &n[1]) ||
            !ParseInteger(parts[2], &n[2])) {
            *error = name + " takes three whole numbers R,G,B, not \"" + value + "\"";
            return false;
        }
        // For --contrast 10,0,-5 this gives Contrast[0]=10, Contrast[1]=0 and Contrast[2]=-5.
        for (int i = 0; i < 3; ++i) {
            assignments->push_back(std::string(option.Choices.front().Assignments.front()) + "[" +
                                   std::to_string(i) + "]=" + std::to_string(n[i]));
        }
        return true;
    }
    case PlainOption::Choice:
        break;
    }
    const std::vector<std::string> parts = Split(value);
    // Judged by the first assignment of the first choice alone, so the choices of one option must
    // all use '#' or none. The form option has none and therefore refuses a second word.
    const bool perSide = option.Choices.front().Assignments.front().find('#') != std::string::npos;
    if (parts.size() > (perSide ? 2u : 1u)) {
        *error = name + " takes " + (perSide ? "one word, or front,back" : "one word") +
                 ", not \"" + value + "\"";
        return false;
    }
    // The position of a word is its side: "ymck,kr" gives ColourFormat[0]=2 and ColourFormat[1]=4.
    // A single word sets the front and leaves the back without an assignment.
    for (size_t side = 0; side < parts.size(); ++side) {
        const PlainChoice* chosen = nullptr;
        for (const PlainChoice& c : option.Choices) {
            // The match is exact, including case. The loop runs on after a match, so a repeated
            // word would take its last entry.
            chosen = parts[side] == c.Word ? &c : chosen;
        }
        if (chosen == nullptr) {
            *error =
                name + " " + value + ": \"" + parts[side] + "\" is not one of " + Words(option);
            return false;
        }
        for (const std::string& a : chosen->Assignments) {
            assignments->push_back(ForSide(a, static_cast<int>(side)));
        }
    }
    return true;
}

std::string ListPlainOptions() {
    std::string out;
    for (const PlainOption& o : PlainOptions()) {
        out += std::string("--") + o.Name + (o.Argument[0] != 0 ? " " : "") + o.Argument +
               "\n    " + o.Help + "\n";
        for (const PlainChoice& c : o.Choices) {
            out += "    ";
            // An empty word marks the single entry of a Flag, Number or Triple. Fields are shown
            // as the table holds them, with '#' unfilled: "ymck: ColourFormat[#]=2", or "sets
            // dmCopies".
            out += c.Word[0] != 0 ? std::string(c.Word) + ": " : "sets ";
            for (size_t i = 0; i < c.Assignments.size(); ++i) {
                out += (i == 0 ? "" : ", ") + c.Assignments[i];
            }
            out += "\n";
        }
    }
    return out;
}

} // namespace zephra::tools
