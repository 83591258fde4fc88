// Every command of the tool meets bad input with a message and a failing
// exit status: a folder where a file is expected, and outputs that cannot
// be written, never end the tool with an uncaught exception.
#include "tests/support/root_fixture.h"
#include "tests/support/run_program.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zephra::test {
namespace {

namespace fs = std::filesystem;

// Runs the built tool as a separate program with input it has to refuse, then checks its exit
// status, the words it wrote and what it left on disk. Each test makes its own TempRoot, points
// --root at a folder inside it and has RunProgram write the tool's output to files there, which
// Slurp reads back for searching and for failure messages. Most tests walk a table whose rows pair
// arguments with a piece of the expected message. One test instead starts several processes at
// once on a root that does not exist yet.
std::string Slurp(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream s;
    // A file that could not be opened adds nothing here, so the result is an empty string and the
    // check that uses it fails instead of this helper.
    s << in.rdbuf();
    return s.str();
}

TEST(CommandErrors, AFolderWhereAFileIsExpectedIsSaidAndFails) {
    TempRoot root;
    const fs::path folder = root.Path() / "a-folder";
    fs::create_directories(folder);
    // Has to outlive the table: the add_data_file row keeps dir.c_str(), a pointer into this very
    // string.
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
    // Both files lie beside the folder under test, not in it, so that the check for an empty
    // folder at the end sees only what the tool did.
    const fs::path out = root.Path() / "out", err = root.Path() / "err";
    for (const auto& row : rows) {
        std::vector<std::string> args = {"--root", (root.Path() / "root").string()};
        args.insert(args.end(), row.Args.begin(), row.Args.end());
        const int status = RunProgram(ZEPHRA_TOOL, args, out, err);
        const std::string said = Slurp(err);
        // Either failing status will do here; the message and the two searches below tell an
        // orderly failure from a crash.
        EXPECT_TRUE(status == 1 || status == 2)
            << row.Name << ": status " << status << ", " << said;
        EXPECT_NE(said.find(row.Message), std::string::npos) << row.Name << ": " << said;
        // The C++ runtime commonly prints "terminate called" when an exception escapes, so the
        // word in the output betrays an uncaught one.
        EXPECT_EQ(said.find("terminate"), std::string::npos) << row.Name << ": " << said;
        // "Success" is the system's text for error number 0; finding it means a message was built
        // when no system error was set.
        EXPECT_EQ(said.find("Success"), std::string::npos) << row.Name << ": " << said;
    }
    // Several rows name the folder as an output, so it must still be empty after all of them.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(CommandErrors, TrackDataThatWouldBreakTheStreamIsRefused) {
    TempRoot root;
    const fs::path out = root.Path() / "out", err = root.Path() / "err";
    const std::string front = (fs::path(ZEPHRA_SOURCE_DIR) / "examples" / "front.png").string();
    const fs::path job = root.Path() / "job.json";
    std::ofstream(job)
        << R"({"pages": [{"operations": [{"op": "track", "track": 2, "data": "12\u00033"}]}]})";
    const fs::path text = root.Path() / "text.json";
    std::ofstream(text) << R"({"pages": [{"operations": [{"op": "text", "at": [0, 0], "text": ")"
                        << std::string(5000, 'W') << R"("}]}]})";
    const fs::path card = root.Path() / "card.prn";
    // Some track literals below are split in two because a hex escape takes every hex digit after
    // it: "\x1C" followed directly by C would be read as the single escape \x1CC.
    const struct {
        const char* Name;
        std::vector<std::string> Inputs;
        const char* Message;
    } rows[] = {
        {"header_end",
         {"--track",
          "1=AB\x1C"
          "C",
          front},
         "0x1C"},
        {"card_end", {"--track", "2=12\x03", front}, "0x03"},
        {"start_of_header",
         {"--track",
          "3=\x01"
          "9",
          front},
         "0x01"},
        {"job_file", {job.string()}, "0x03"},
        {"long_text", {text.string()}, "longer than"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = {"--root",          (root.Path() / "root").string(),
                                         "print",           "--set",
                                         "ModelFlags=0x77", "--output",
                                         card.string()};
        args.insert(args.end(), row.Inputs.begin(), row.Inputs.end());
        EXPECT_EQ(RunProgram(ZEPHRA_TOOL, args, out, err), 1) << row.Name << ": " << Slurp(out);
        EXPECT_NE(Slurp(err).find(row.Message), std::string::npos)
            << row.Name << ": " << Slurp(err);
        // The rows share one output path, so a card file left by any refused job shows up here.
        EXPECT_FALSE(fs::exists(card)) << row.Name;
    }
    // A comma is the driver's own way to put a command into the header:
    // allowed, and said.
    ASSERT_EQ(
        RunProgram(ZEPHRA_TOOL,
                   {"--root", (root.Path() / "root").string(), "print", "--set", "ModelFlags=0x77",
                    "--output", card.string(), "--track", "1=NOC 2,DATA", front},
                   out, err),
        0)
        << Slurp(err);
    // For "1=NOC 2,DATA" the quoted part is what stands before the comma, NOC 2.
    EXPECT_NE(Slurp(err).find("warning: track 1: the text before the first comma (\"NOC 2\")"),
              std::string::npos)
        << Slurp(err);
}

TEST(CommandErrors, ProcessesSharingTheFirstUseOfARootAllSucceed) {
    TempRoot root;
    const fs::path shared = root.Path() / "shared-root";
    std::vector<pid_t> children;
    for (int i = 0; i < 8; ++i) {
        const pid_t pid = ::fork();
        // The child leaves through _exit with the tool's status, so it neither runs destructors on
        // its copy of root nor goes on into the rest of the test.
        if (pid == 0) {
            const fs::path log = root.Path() / ("child" + std::to_string(i));
            ::_exit(
                RunProgram(ZEPHRA_TOOL, {"--root", shared.string(), "printer", "list"}, log, log));
        }
        children.push_back(pid);
    }
    for (size_t i = 0; i < children.size(); ++i) {
        int status = 0;
        ::waitpid(children[i], &status, 0);
        // The exit status has a meaning only for a process that ended normally, hence WIFEXITED
        // first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "process " << i << ": " << Slurp(root.Path() / ("child" + std::to_string(i)));
    }
    const fs::path out = root.Path() / "out", err = root.Path() / "err";
    ASSERT_EQ(RunProgram(ZEPHRA_TOOL, {"--root", shared.string(), "printer", "list"}, out, err), 0);
    // Compares the whole listing, so a printer entered twice by the racing processes would fail as
    // well.
    EXPECT_EQ(Slurp(out), "* Zephra\t" + (shared / "output" / "Zephra.prn").string() + "\n");
}

TEST(CommandErrors, PrinterAddRefusesAPortThatCannotWork) {
    TempRoot root;
    const fs::path out = root.Path() / "out", err = root.Path() / "err";
    const std::string rootArg = (root.Path() / "root").string();
    const struct {
        const char* Port;
        const char* Message;
    } rows[] = {
        {"socket://127.0.0.1:99999", "1 to 65535"},
        {"socket://127.0.0.1:-1", "1 to 65535"},
        {"socket://", "names no host"},
        {"tcp://127.0.0.1:9100", "unknown scheme"},
        {"card.prn", "not an absolute path"},
        {"/dev/zephra-no-such-printer", "names no device"},
    };
    for (const auto& row : rows) {
        const int status = RunProgram(
            ZEPHRA_TOOL, {"--root", rootArg, "printer", "add", "P", "--port", row.Port}, out, err);
        EXPECT_EQ(status, 1) << row.Port;
        EXPECT_NE(Slurp(err).find(row.Message), std::string::npos)
            << row.Port << ": " << Slurp(err);
    }
    const fs::path missing = root.Path() / "no-such-folder" / "card.prn";
    EXPECT_EQ(RunProgram(ZEPHRA_TOOL,
                         {"--root", rootArg, "printer", "add", "P", "--port", missing.string()},
                         out, err),
              1);
    // A refused port must not have its missing folder created on the way.
    EXPECT_FALSE(fs::exists(missing.parent_path()));
    RunProgram(ZEPHRA_TOOL, {"--root", rootArg, "printer", "list"}, out, err);
    // Every attempt above used the name P and the same root, so one listing covers them all; the
    // tab ends the name in a listing line.
    EXPECT_EQ(Slurp(out).find("P\t"), std::string::npos) << Slurp(out);
}

} // namespace
} // namespace zephra::test
