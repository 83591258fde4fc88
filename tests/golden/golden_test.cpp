// Golden streams: each case in this folder names the arguments of one
// `zephra print`; the bytes printed must hash to the case's .sha256, and
// `zephra inspect` of them must read as its .txt text.
#include "tests/support/root_fixture.h"
#include "tests/support/run_program.h"
#include "tools/readback/sha256.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Runs the tool, its output into outFile; the exit status.
int RunTool(std::vector<std::string> args, const fs::path& outFile) {
    // outFile is passed for both output arguments, so the caller has one file to read back, either
    // to show after a failure or to compare.
    return zephra::test::RunProgram(ZEPHRA_TOOL, std::move(args), outFile, outFile);
}

// Only an .args file makes a case. A .sha256 or .txt file without one is not picked up.
std::vector<std::string> Cases() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(ZEPHRA_GOLDEN_DIR)) {
        if (entry.path().extension() == ".args") {
            names.push_back(entry.path().stem().string());
        }
    }
    // A directory iterator gives entries in no set order. Sorting keeps the order of the test
    // instances the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, StreamMatches) {
    const fs::path dir = ZEPHRA_GOLDEN_DIR;
    const std::string name = GetParam();
    zephra::test::TempRoot tmp;
    const fs::path job = tmp.Path() / "job.prn";
    std::vector<std::string> args = {"--root", (tmp.Path() / "root").string(), "print", "--output",
                                     job.string()};
    // Each line of the .args file is one whole argument and passes through no shell, so it can
    // hold spaces. Blank lines and lines starting with # are dropped, so neither can be given as
    // an argument.
    std::istringstream lines(zephra::test::ReadFileText(dir / (name + ".args")));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const std::string token = "@EXAMPLES@";
        // Only the first token on a line is replaced.
        if (const size_t at = line.find(token); at != std::string::npos) {
            line.replace(at, token.size(), std::string(ZEPHRA_SOURCE_DIR) + "/examples");
        }
        args.push_back(line);
    }
    const fs::path log = tmp.Path() / "print.log";
    // This must stop the test, since without a printed job there is nothing to hash or inspect.
    ASSERT_EQ(RunTool(args, log), 0) << zephra::test::ReadFileText(log);

    const std::string bytes = zephra::test::ReadFileText(job);
    const std::string digest = zephra::inspect::Sha256(
        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    std::string expected = zephra::test::ReadFileText(dir / (name + ".sha256"));
    // The digest ends at the first space or newline, so "digest  name" also works. With neither
    // present, find_first_of gives npos and the whole text is kept.
    expected = expected.substr(0, expected.find_first_of(" \n"));

    const fs::path text = tmp.Path() / "inspect.txt";
    // From here on the checks are not fatal, so one run reports both a changed reading and a
    // changed hash.
    EXPECT_EQ(RunTool({"--root", (tmp.Path() / "root").string(), "inspect", job.string()}, text),
              0);
    EXPECT_EQ(zephra::test::ReadFileText(text), zephra::test::ReadFileText(dir / (name + ".txt")))
        << "the stream reads differently; if the change is intended, run "
           "tests/golden/regenerate.sh";
    EXPECT_EQ(digest, expected) << "the printed bytes changed";
}

// Test names may hold only letters, digits and underscores, so "a-b" runs as "a_b". Names must
// also be unique, so two cases may not differ only in that character.
INSTANTIATE_TEST_SUITE_P(Cases, Golden, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<std::string>& entry) {
                             std::string n = entry.param;
                             for (char& c : n) {
                                 if (c == '-') {
                                     c = '_';
                                 }
                             }
                             return n;
                         });

} // namespace
