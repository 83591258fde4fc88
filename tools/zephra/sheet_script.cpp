// The sheet actions as actions of the script runner: each hands its words
// to the property sheet library's host side, which acts as the user would
// on the active sheet.
#include "tools/zephra/sheet_script.h"

#include "platform/cpsui/script.h"

#include <iostream>
#include <sstream>

namespace zephra::tools {

namespace {

script::Action SheetAction(const std::string& name,
                           std::vector<std::pair<script::Arg, std::string>> args) {
    return {name, std::move(args), [name](script::Context& c, const std::vector<std::string>& a) {
                std::vector<std::string> words{name};
                words.insert(words.end(), a.begin(), a.end());
                std::string error;
                return cpsui::RunSheetAction(words, &error) || c.Fail(error);
            }};
}

script::Runner MakeSheetRunner() {
    script::Runner runner;
    const auto item = std::make_pair(script::Arg::Number, std::string("ITEM"));
    runner.Add(SheetAction("tab", {{script::Arg::Number, "N"}}));
    for (const char* verb : {"ok", "cancel", "apply", "about"}) {
        runner.Add(SheetAction(verb, {}));
    }
    runner.Add(SheetAction("choose", {item, {script::Arg::Text, "VALUE"}}));
    runner.Add(SheetAction("push", {item}));
    runner.Add(SheetAction("extpush", {item}));
    return runner;
}

} // namespace

const script::Runner& SheetRunner() {
    static const script::Runner runner = MakeSheetRunner();
    return runner;
}

bool RunSheetLine(const std::string& line, std::string* error) {
    std::ostringstream out;
    std::string why;
    const bool ok = SheetRunner().Run(line, "", out, &why);
    std::cout << out.str();
    if (!ok) {
        // The runner names the place as ":1: "; the session knows the line.
        const std::string place = ":1: ";
        *error = why.rfind(place, 0) == 0 ? why.substr(place.size()) : why;
    }
    return ok;
}

} // namespace zephra::tools
