// zephra inspect as a process: its exit status (0 clean, 1 faults, 2 the
// file cannot be read), its JSON output and the pictures --png writes.
#include "stream_builder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zephra::test {
namespace {

// Runs the built tool's inspect command through a shell and judges it by its exit status and what
// it prints. Card builds a well-formed stream in memory, a test may cut, alter or extend the
// bytes, Write stores them in the test's folder, and Inspect runs the tool on the returned path.
// The folder is made before each test and removed after it, along with the streams and pictures in
// it.
struct ToolRun {
    // Stays -1 when the tool could not be started, which matches no status the tests expect.
    int Status = -1;
    std::string Out;
};

// The arguments reach the shell unquoted, so one string can hold a path and options, but a path
// with a space in it would be split.
ToolRun Inspect(const std::string& arguments) {
    ToolRun run;
    // Errors are merged into the same output, so tests find a message whichever stream it went to.
    // A run with --json must therefore print nothing besides the JSON, or parsing fails.
    std::string command = std::string(ZEPHRA_TOOL) + " inspect " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return run;
    }
    char buffer[4096];
    size_t n;
    // Reads to the end before pclose, so a tool with much to print is not left with a closed pipe.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        run.Out.append(buffer, n);
    }
    int status = ::pclose(pipe);
    // pclose returns a wait status, not the exit code, so it has to be unpacked. A tool killed by
    // a signal shows up as -1 or as the shell's own code above 128, never as 0, 1 or 2.
    run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class InspectCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dir_ = std::filesystem::temp_directory_path() /
               ("zephra-inspect-cmd-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        auto path = dir_ / name;
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before the tool opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // A stream of one-sided cards.
    static std::vector<uint8_t> Card(int cards = 1) {
        StreamBuilder b;
        b.StartWord(true);
        // The length of levels and the 6 given to each Uniform repeat the 16 and 6 given to
        // DefaultCommands; change them together.
        std::vector<uint8_t> levels(16, 90);
        for (int i = 0; i < cards; ++i) {
            b.Side(DefaultCommands(6, 16, true, true),
                   {Uniform(0, 6, PackLine(Layout::Linear, false, levels)),
                    Uniform(1, 6, PackLine(Layout::Linear, false, levels)),
                    Uniform(2, 6, PackLine(Layout::Linear, false, levels)),
                    Uniform(3, 6, PackLine(Layout::Linear, true, levels))},
                   true);
            b.EndCard();
        }
        return b.Bytes();
    }

    std::filesystem::path dir_;
};

TEST_F(InspectCommand, ExitStatusTellsCleanFromFaulty) {
    std::vector<uint8_t> good = Card();
    std::vector<uint8_t> cut(good.begin(), good.end() - 10);
    struct Row {
        const char* Name;
        std::string Arguments;
        // The row without a file expects 106, which sets a bad command line apart from the 0, 1
        // and 2 of the file rows.
        int Status;
        const char* Output;
    } rows[] = {
        {"clean", Write("good.spl", good), 0, "no faults"},
        {"truncated", Write("cut.spl", cut), 1, "fault at 0x"},
        {"empty", Write("empty.spl", {}), 1, "the stream is empty"},
        {"missing", (dir_ / "none.spl").string(), 2, "no such file"},
        {"no-file", "", 106, "required"},
    };
    for (const Row& row : rows) {
        ToolRun run = Inspect(row.Arguments);
        EXPECT_EQ(run.Status, row.Status) << row.Name << "\n" << run.Out;
        EXPECT_NE(run.Out.find(row.Output), std::string::npos) << row.Name << "\n" << run.Out;
    }
}

// Damaged files as the tool sees them: every one exits with 1, never by a
// signal or a sanitizer's abort.
TEST_F(InspectCommand, DamagedFilesExitWithOneWithoutCrashing) {
    const std::vector<uint8_t> good = Card();
    std::string arguments;
    size_t files = 0;
    // The step is a twelfth of the stream, so the stream needs at least 12 bytes or the loop would
    // not advance. With 240 bytes, the step is 20 and the cuts are 1, 21 and so on to 221, twelve
    // files.
    for (size_t cut = 1; cut < good.size(); cut += good.size() / 12) {
        arguments += " " + Write("cut" + std::to_string(cut) + ".spl",
                                 std::vector<uint8_t>(good.begin(), good.begin() + cut));
        ++files;
    }
    // The stream must be longer than 200 bytes for the last position to exist.
    for (size_t at : {0u, 3u, 10u, 20u, 21u, 30u, 200u}) {
        std::vector<uint8_t> bytes = good;
        bytes[at] ^= 0x10;
        // XOR changes the byte whatever its value, so the end of the stream differs from the good
        // one in every copy.
        bytes.back() ^= 0x01;
        arguments += " " + Write("flip" + std::to_string(at) + ".spl", bytes);
        ++files;
    }
    std::istringstream list(arguments);
    std::string path;
    // The paths were joined with spaces and are split at white space here, so the folder's path
    // must contain none.
    while (list >> path) {
        ToolRun run = Inspect(path);
        EXPECT_EQ(run.Status, 1) << path << "\n" << run.Out;
        EXPECT_NE(run.Out.find("fault at 0x"), std::string::npos) << path;
    }
    // At least twelve cuts and seven altered copies make 19; this catches a loop that quietly
    // produced too few files.
    EXPECT_GE(files, 19u);
}

TEST_F(InspectCommand, JsonOutputParsesAndCarriesTheFaults) {
    std::vector<uint8_t> good = Card();
    ToolRun clean = Inspect(Write("good.spl", good) + " --json");
    ASSERT_EQ(clean.Status, 0) << clean.Out;
    nlohmann::json j = nlohmann::json::parse(clean.Out);
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["cards"][0]["sides"][0]["panels"].size(), 4u);
    std::vector<uint8_t> bad = good;
    bad.push_back(0xFF);
    ToolRun faulty = Inspect(Write("bad.spl", bad) + " --json");
    ASSERT_EQ(faulty.Status, 1) << faulty.Out;
    j = nlohmann::json::parse(faulty.Out);
    EXPECT_EQ(j["ok"], false);
    ASSERT_EQ(j["faults"].size(), 1u);
    // Offsets count from 0, so the first byte after the good stream lies at good.size().
    EXPECT_EQ(j["faults"][0]["offset"], good.size());
}

TEST_F(InspectCommand, PngWritesEveryPanelAndThePreview) {
    // The test does not create this folder; the tool has to.
    auto out = dir_ / "pictures";
    ToolRun run = Inspect(Write("good.spl", Card()) + " --png " + out.string());
    ASSERT_EQ(run.Status, 0) << run.Out;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no fixed order, so the names are sorted before the comparison. It
    // covers the whole list, so an extra picture fails as well.
    std::sort(names.begin(), names.end());
    const std::vector<std::string> expected = {"card1-front-black.png", "card1-front-cyan.png",
                                               "card1-front-magenta.png", "card1-front-preview.png",
                                               "card1-front-yellow.png"};
    EXPECT_EQ(names, expected);
}

TEST_F(InspectCommand, PngDrawsABoundedNumberOfCards) {
    // 25 cards are more than the 20 drawn by default, so the limit shows.
    const std::string stream = Write("many.spl", Card(25));
    const struct {
        const char* Name;
        const char* Option;
        size_t Cards;
        // Whether the tool must say that it drew only the first cards; with 0, which lifts the
        // limit, it must not.
        bool Said;
    } rows[] = {
        {"default", "", 20, true},
        {"three", " --max-cards 3", 3, true},
        {"all", " --max-cards 0", 25, false},
    };
    for (const auto& row : rows) {
        // Each row gets its own folder, so pictures from an earlier row are not counted.
        const auto out = dir_ / row.Name;
        ToolRun run = Inspect(stream + " --png " + out.string() + row.Option);
        EXPECT_EQ(run.Status, 0) << row.Name << ": " << run.Out;
        size_t previews = 0;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            // Adds 1 for each preview; the cards are one-sided, so previews and cards are equal in
            // number.
            previews += entry.path().filename().string().find("preview") != std::string::npos;
        }
        EXPECT_EQ(previews, row.Cards) << row.Name;
        EXPECT_EQ(run.Out.find("pictures of the first") != std::string::npos, row.Said) << row.Name;
    }
    EXPECT_NE(Inspect(stream + " --png " + (dir_ / "x").string() + " --max-cards -1").Status, 0);
}

} // namespace
} // namespace zephra::test
