// zephra preferences and zephra properties end to end: the built tool runs
// a sheet with a script, and a print with what it chose carries it in the
// job's header; bad input fails with a message and stores nothing.
#include "tests/support/root_fixture.h"
#include "tests/support/run_program.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace zephra::test {
namespace {

namespace fs = std::filesystem;

// Runs the tool through RunCaptured against a temporary root and judges it by exit status,
// captured output and files. The sheet tests write a script file, pass its path to the tool, then
// read the outcome from the dump, from a record file or from the header of a later print. Runs
// within one test share root_, so settings stored by one run are there for the next. That carries
// properties into a print without any argument, and lets a single print at the end vouch for all
// the failing cases.
class SheetToolTest : public ::testing::Test {
  protected:
    ProgramResult Zephra(std::vector<std::string> args) {
        // args is a copy, so the caller's list stays as it was. The root goes before the
        // subcommand, where the missing printer case also puts its --printer.
        args.insert(args.begin(), {"--root", (root_.Path() / "root").string()});
        return RunCaptured(ZEPHRA_TOOL, args, root_.Path());
    }
    std::string Script(const std::string& name, const std::string& text) {
        const fs::path path = root_.Path() / name;
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to the tool.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string File(const std::string& name) { return (root_.Path() / name).string(); }
    // The job header of a print of the example front with these options.
    std::string PrintHeader(std::vector<std::string> options) {
        const std::string job = File("job.prn");
        std::vector<std::string> args = {"print", "--output", job};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back((fs::path(ZEPHRA_SOURCE_DIR) / "examples" / "front.png").string());
        const ProgramResult printed = Zephra(args);
        // An ASSERT cannot be used in a function that returns a value, so a failed print is
        // recorded here and reading goes on.
        EXPECT_EQ(printed.Status, 0) << printed.Err;
        const std::string stream = ReadFileText(job);
        // The header runs from the first comma command to the 0x1C after it.
        const size_t start = stream.find(",NOC");
        // With no ",NOC" the result is an empty string. With no 0x1C after it, end is npos and the
        // count exceeds what remains, so substr runs to the end of the stream.
        const size_t end = stream.find('\x1C', start);
        return start == std::string::npos ? "" : stream.substr(start, end - start);
    }
    TempRoot root_;
};

TEST_F(SheetToolTest, PreferencesChosenInTheSheetReachThePrintedHeader) {
    const std::string devmode = File("chosen.devmode");
    const ProgramResult r =
        Zephra({"preferences", "--out", devmode, "--script",
                Script("prefs.txt", "# YMC, portrait\nclick 1181\nclick 1001\nok\n")});
    ASSERT_EQ(r.Status, 0) << r.Err << r.Out;
    EXPECT_EQ(fs::file_size(devmode), 676u);
    const std::string header = PrintHeader({"--devmode", devmode});
    // The comma after IMFBGR matters: IMFBGRK begins with the same letters, so a search without it
    // would also accept a header with the black panel.
    EXPECT_NE(header.find(",IMFBGR,"), std::string::npos) << header;
    EXPECT_EQ(header.find(",IMFBGRK"), std::string::npos) << header;
    EXPECT_NE(header.find(",HOLPOR"), std::string::npos) << "portrait: " << header;
    // This print gets no record file, so its landscape shows that the portrait above came from
    // chosen.devmode.
    EXPECT_NE(PrintHeader({}).find(",HOLLAN"), std::string::npos) << "the default is landscape";
}

TEST_F(SheetToolTest, PropertiesAppliedInTheSheetReachTheNextPrint) {
    // The quotes keep Hand Feed together as one entry name. The print below gets no --devmode, so
    // both values can reach it only through the shared root.
    const ProgramResult r =
        Zephra({"properties", "--script",
                Script("props.txt", "choose 7 \"Hand Feed\"\nchoose 2 61\nok\n")});
    ASSERT_EQ(r.Status, 0) << r.Err << r.Out;
    const std::string header = PrintHeader({});
    EXPECT_NE(header.find(",HFDON"), std::string::npos) << header;
    EXPECT_NE(header.find(",DDD61"), std::string::npos) << header;
}

TEST_F(SheetToolTest, DumpShowsTheWindowAfterEveryLine) {
    const ProgramResult r =
        Zephra({"properties", "--dump", "--script", Script("look.txt", "choose 5 1\ncancel\n")});
    // A cancelled sheet gives status 1, yet the dump of the lines run so far must still be in the
    // output.
    EXPECT_EQ(r.Status, 1) << "cancelled";
    EXPECT_NE(r.Out.find("> choose 5 1"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("Encode only"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("(closed)"), std::string::npos) << r.Out;
}

TEST_F(SheetToolTest, BadInputFailsWithAMessageAndStoresNothing) {
    std::ofstream(File("short.devmode"), std::ios::binary) << std::string(40, 'x');
    // The arguments are built together with the array, so every script exists before the first
    // case runs. The file names differ because a repeated one would overwrite the script of an
    // earlier case.
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        // Only a part of the error output. Script lines count from 1: in hidden.txt the refused
        // "extpush 9" is the second line, hence "hidden.txt:2".
        const char* Message;
    } cases[] = {
        {"no script, no screen", {"preferences"}, "--web"},
        {"no script for the printer's sheet", {"properties"}, "--web"},
        {"a device mode file too short",
         {"preferences", "--devmode-in", File("short.devmode"), "--script",
          Script("ok.txt", "ok\n")},
         "too short for a device mode"},
        {"a hidden item",
         {"preferences", "--out", File("never.devmode"), "--script",
          Script("hidden.txt", "click 1024\nextpush 9\nok\nok\n")},
         "hidden.txt:2: item 9 (Color matching) is hidden; nothing was stored"},
        {"an unknown item",
         {"properties", "--script", Script("unknown.txt", "choose 42 1\nok\n")},
         "unknown.txt:1: the tree has no item 42"},
        {"a grey item",
         {"properties", "--no-permission", "--script", Script("grey.txt", "choose 7 1\nok\n")},
         "grey.txt:1: item 7 (Card feeding) is disabled"},
        {"an entry the list does not have",
         {"properties", "--script", Script("entry.txt", "choose 7 Tray\nok\n")},
         "entry.txt:1: item 7 (Card feeding) has no entry \"Tray\""},
        {"a slider out of range",
         {"properties", "--script", Script("range.txt", "choose 2 101\nok\n")},
         "takes 0 to 100, not \"101\""},
        {"an unknown action",
         {"properties", "--script", Script("verb.txt", "frobnicate 3\n")},
         "verb.txt:1: unknown action \"frobnicate\""},
        {"the script ends with the sheet open",
         {"properties", "--script", Script("open.txt", "choose 5 1\n")},
         "the script ended with the sheet still open"},
        {"a missing printer",
         {"--printer", "Nowhere", "properties", "--script", Script("ok2.txt", "ok\n")},
         "Nowhere"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const ProgramResult r = Zephra(c.Args);
        EXPECT_NE(r.Status, 0);
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
    }
    // The hidden item script still reaches its two ok lines after the refused one, so this shows
    // that one refused line is enough to hold back the output file.
    EXPECT_FALSE(fs::exists(File("never.devmode")));
    // None of the printer's sheets above stored anything: the next print
    // has the defaults.
    const std::string header = PrintHeader({});
    // The grey item case tried "choose 7 1", which is Hand Feed, so a stored choice would show up
    // here as HFDON.
    EXPECT_EQ(header.find(",HFDON"), std::string::npos) << header;
}

TEST_F(SheetToolTest, AForeignPrivatePartGivesTheDriversDefaults) {
    // A record of another driver: the public part is taken, the private
    // part is the defaults.
    const std::string mine = File("mine.devmode");
    ASSERT_EQ(Zephra({"settings", "--out", mine}).Status, 0);
    std::string bytes = ReadFileText(mine);
    ASSERT_EQ(bytes.size(), 676u);
    // The private part starts at byte 220, after the public DEVMODEW, and its first four bytes are
    // the tag checked below. Replacing four bytes with four keeps the file at 676.
    bytes.replace(220, 4, "XQ01");
    bytes[220 + 56] = 4; // a KR front, in another driver's layout
    std::ofstream(File("foreign.devmode"), std::ios::binary) << bytes;
    const std::string out = File("out.devmode");
    const ProgramResult r = Zephra({"preferences", "--devmode-in", File("foreign.devmode"), "--out",
                                    out, "--script", Script("ok.txt", "ok\n")});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const std::string result = ReadFileText(out);
    ASSERT_EQ(result.size(), 676u);
    EXPECT_EQ(result.substr(220, 4), "UM20");
    // Byte 276 went in as 4, so a 2 here means the private part was replaced as a whole and not
    // just given a new tag.
    EXPECT_EQ(result[220 + 56], 2) << "the default YMCK front";
}

} // namespace
} // namespace zephra::test
