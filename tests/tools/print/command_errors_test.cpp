// Every command of the tool meets bad input with a message and a failing
// exit status: a folder where a file is expected, and outputs that cannot
// be written, never end the tool with an uncaught exception.
#include "tests/support/root_fixture.h"
#include "tests/support/run_program.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace zephra::test {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(CommandErrors, AFolderWhereAFileIsExpectedIsSaidAndFails) {
    TempRoot root;
    const fs::path folder = root.Path() / "a-folder";
    fs::create_directories(folder);
    const std::string dir = folder.string();
    const std::string front = (fs::path(ZEPHRA_SOURCE_DIR) / "examples" / "front.png").string();
    const struct {
        const char* Name;
        std::vector<std::string> Args;
        const char* Message;
    } rows[] = {
        {"inspect", {"inspect", dir}, "is a folder"},
        {"print_input",
         {"print", "--output", (root.Path() / "o.prn").string(), dir},
         "is a folder"},
        {"print_devmode", {"print", "--devmode", dir, front}, "is a folder"},
        {"settings_devmode_in", {"settings", "--devmode-in", dir}, "is a folder"},
        {"settings_out", {"settings", "--out", dir}, "is a folder"},
        {"convert_devmode_in", {"convert", "convert", "--devmode-in", dir}, "is a folder"},
        {"set_data_binary", {"printer", "set-data", "Zephra", "X", "--binary", dir}, "is a folder"},
        {"get_data_out", {"printer", "get-data", "Zephra", "Passes", "--out", dir}, "folder"},
        {"add_data_file", {"printer", "add", "P2", "--data-file", dir}, dir.c_str()},
    };
    const fs::path out = root.Path() / "out", err = root.Path() / "err";
    for (const auto& row : rows) {
        std::vector<std::string> args = {"--root", (root.Path() / "root").string()};
        args.insert(args.end(), row.Args.begin(), row.Args.end());
        const int status = RunProgram(ZEPHRA_TOOL, args, out, err);
        const std::string said = Slurp(err);
        EXPECT_TRUE(status == 1 || status == 2)
            << row.Name << ": status " << status << ", " << said;
        EXPECT_NE(said.find(row.Message), std::string::npos) << row.Name << ": " << said;
        EXPECT_EQ(said.find("terminate"), std::string::npos) << row.Name << ": " << said;
        EXPECT_EQ(said.find("Success"), std::string::npos) << row.Name << ": " << said;
    }
    EXPECT_TRUE(fs::is_empty(folder));
}

} // namespace
} // namespace zephra::test
