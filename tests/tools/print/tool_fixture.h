// The zephra tool run as a user runs it, in a fresh installation root of
// the test's own: its output captured, and a print read back through
// zephra inspect as JSON.
#pragma once

#include "tests/support/root_fixture.h"
#include "tests/support/run_program.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>

namespace zephra::test {

namespace fs = std::filesystem;
using nlohmann::json;

using ToolResult = ProgramResult;

inline std::string ReadAll(const fs::path& file) {
    return ReadFileText(file);
}

// Runs the zephra tool with these arguments, output captured.
inline ToolResult RunTool(const std::vector<std::string>& args, const fs::path& scratch) {
    return RunCaptured(ZEPHRA_TOOL, args, scratch);
}

inline fs::path Example(const char* name) {
    return fs::path(ZEPHRA_SOURCE_DIR) / "examples" / name;
}

class PrintTool : public ::testing::Test {
  protected:
    ToolResult Zephra(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", (root_.Path() / "root").string()});
        return RunTool(args, root_.Path());
    }
    // Prints, then inspects the job as JSON.
    json PrintAndInspect(std::vector<std::string> printArgs) {
        const fs::path job = root_.Path() / "job.prn";
        std::vector<std::string> args = {"print", "--output", job.string()};
        args.insert(args.end(), printArgs.begin(), printArgs.end());
        const ToolResult printed = Zephra(args);
        EXPECT_EQ(printed.Status, 0) << printed.Err;
        EXPECT_TRUE(fs::exists(job)) << printed.Out << printed.Err;
        const ToolResult inspected = Zephra({"inspect", "--json", job.string()});
        EXPECT_EQ(inspected.Status, 0) << inspected.Err << inspected.Out;
        json report = json::parse(inspected.Out, nullptr, false);
        EXPECT_FALSE(report.is_discarded()) << inspected.Out;
        return report;
    }
    static std::vector<std::string> PanelColours(const json& side) {
        std::vector<std::string> colours;
        for (const json& p : side["panels"]) {
            colours.push_back(p["colour"].get<std::string>());
        }
        return colours;
    }
    static bool HasCommand(const json& side, const std::string& name) {
        for (const json& c : side["header"]["commands"]) {
            if (c["name"] == name) {
                return true;
            }
        }
        return false;
    }

    TempRoot root_;
};

} // namespace zephra::test
