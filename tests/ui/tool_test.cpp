// The zephra command line over the interface module: the capability,
// settings, conversion and printer commands print what the module answers
// and write whole files or none.
#include "platform/base/text.h"
#include "tests/support/root_fixture.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Status is the tool's exit code, or -1 when no shell could be started or the child did not exit
// normally. Out holds standard output alone, since the command line discards standard error.
struct ToolRun {
    int Status;
    std::string Out;
};

// googletest builds a new fixture for each test, so the commands of one test share a root and no
// test sees another's printers or files.
class ToolTest : public ::testing::Test {
  protected:
    ToolRun Zephra(const std::string& args) {
        // The shell parses args as written, so an argument with special characters must bring its
        // own quotes, as the last printer test does.
        const std::string command = std::string(ZEPHRA_DRIVER_DIR) + "/../bin/zephra --root '" +
                                    root_.Path().string() + "' " + args + " 2>/dev/null";
        ToolRun r{-1, {}};
        std::FILE* p = popen(command.c_str(), "r");
        if (p == nullptr) {
            return r;
        }
        std::array<char, 4096> chunk;
        size_t n;
        // The pipe is drained before pclose, because a child blocked on a full pipe would never
        // exit. Appending by count keeps zero bytes in the output.
        while ((n = std::fread(chunk.data(), 1, chunk.size(), p)) > 0) {
            r.Out.append(chunk.data(), n);
        }
        const int status = pclose(p);
        r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }
    std::string File(const std::string& name) { return (root_.Path() / name).string(); }
    zephra::test::TempRoot root_;
};

TEST_F(ToolTest, CapsPrintsTheResultThenOneEntryALine) {
    // The first line is the call's result and the entries follow it. 56361503 is 860 * 65536 +
    // 543, the second paper size packed into one number. An unanswered capability still exits with
    // 0, because -1 is itself the answer printed.
    struct Case {
        const char* Name;
        const char* Args;
        const char* Expected;
    } cases[] = {
        {"papers", "caps DC_PAPERS", "2\n542\n557\n"},
        {"papersize", "caps DC_PAPERSIZE", "2\n508 840\n543 860\n"},
        {"papernames", "caps DC_PAPERNAMES", "2\nWhite Border\nCR-80 Edge to Edge\n"},
        {"binnames", "caps DC_BINNAMES", "1\nCard feeder\n"},
        {"minextent", "caps DC_MINEXTENT", "56361503\n"},
        {"resolutions", "caps DC_ENUMRESOLUTIONS", "1\n300 300\n"},
        {"by-number", "caps 18", "9999\n"},
        {"unanswered", "caps DC_BINADJUST", "-1\n"},
    };
    for (const Case& c : cases) {
        const ToolRun r = Zephra(c.Args);
        EXPECT_EQ(r.Status, 0) << c.Name;
        EXPECT_EQ(r.Out, c.Expected) << c.Name;
    }
    // A name the tool does not know is a failed command, unlike a known capability answered with
    // -1.
    EXPECT_NE(Zephra("caps DC_NOTHING").Status, 0);
}

TEST_F(ToolTest, SettingsEditsAreMergedByTheDriverAndWrittenWhole) {
    const std::string out = File("settings.bin");
    // An assertion, since everything up to the refused edit reads this file.
    ASSERT_EQ(Zephra("settings --set dmCopies=0 --set dmOrientation=1 --out " + out).Status, 0);
    std::ifstream in(out, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), 676u);
    // A second process reads the record back, so the values shown come from the file. dmPelsWidth
    // was not set above: it has to follow from the orientation.
    const ToolRun shown = Zephra("settings --devmode-in " + out);
    EXPECT_NE(shown.Out.find("dmCopies = 1\n"), std::string::npos) << "0 copies became 1";
    EXPECT_NE(shown.Out.find("dmOrientation = 1\n"), std::string::npos);
    EXPECT_NE(shown.Out.find("dmPelsWidth = 642\n"), std::string::npos) << "portrait geometry";

    const std::string refused = File("refused.bin");
    EXPECT_NE(Zephra("settings --set NoSuchField=1 --out " + refused).Status, 0);
    EXPECT_FALSE(fs::exists(refused)) << "no file from a failed command";
    // The temporary stream closes at the end of the statement, so the 40 bytes are on disk before
    // the tool opens the file.
    std::ofstream(File("short.bin"), std::ios::binary) << std::string(40, '\0');
    EXPECT_NE(Zephra("settings --devmode-in " + File("short.bin")).Status, 0);
}

// The steps build on each other: default.bin (676 bytes) becomes old.bin (644), which is converted
// back to 676.
TEST_F(ToolTest, ConvertRunsTheThreeModes) {
    EXPECT_EQ(Zephra("convert default --out " + File("default.bin")).Out, "1\nsize 676\n");
    EXPECT_EQ(Zephra("convert convert351 --devmode-in " + File("default.bin") + " --out " +
                     File("old.bin"))
                  .Out,
              "1\nsize 644\n");
    EXPECT_EQ(fs::file_size(File("old.bin")), 644u);
    EXPECT_EQ(Zephra("convert convert --devmode-in " + File("old.bin")).Out, "1\nsize 676\n");
    // 600 bytes are fewer than the 644 needed, so the result is 0 with the needed size and Win32
    // error 122, insufficient buffer.
    EXPECT_EQ(Zephra("convert convert351 --size 600").Out, "0\nsize 644\nerror 122\n");
}

// The order matters: Lab is added, given values, made the default and removed, all in one root.
TEST_F(ToolTest, PrinterAddTakesADataFileAndDataValuesAreTyped) {
    std::ofstream(File("site.ini")) << "[Config]\nLanguage=DEU\nAbout=Site printer\n";
    ASSERT_EQ(Zephra("printer add Lab --data-file " + File("site.ini")).Status, 0);
    EXPECT_EQ(Zephra("printer get-data Lab Language").Out, "sz \"DEU\"\n");
    // site.ini has no Passes line, so this value does not come from the data file given.
    EXPECT_EQ(Zephra("printer get-data Lab Passes").Out, "dword 0 (0x00000000)\n");
    EXPECT_EQ(Zephra("printer set-data Lab FPP --dword 45").Status, 0);
    EXPECT_EQ(Zephra("printer get-data Lab FPP").Out, "dword 45 (0x0000002D)\n");
    std::ofstream(File("blob.bin"), std::ios::binary) << std::string("\x01\x02\x03", 3);
    EXPECT_EQ(Zephra("printer set-data Lab Blob --binary " + File("blob.bin")).Status, 0);
    EXPECT_EQ(Zephra("printer get-data Lab Blob").Out, "binary 3 bytes: 01 02 03\n");
    // One value cannot be given two types in the same command.
    EXPECT_NE(Zephra("printer set-data Lab FPP --dword 45 --sz x").Status, 0);
    EXPECT_NE(Zephra("printer get-data Lab Missing").Status, 0);
    EXPECT_EQ(Zephra("printer set-default Lab").Status, 0);
    // Only the start is compared: the mark of the default printer and the name.
    EXPECT_EQ(Zephra("printer list").Out.substr(0, 5), "* Lab");
    EXPECT_EQ(Zephra("printer remove Lab").Status, 0);
    EXPECT_NE(Zephra("printer show Lab").Status, 0);
    EXPECT_NE(Zephra("printer add 'A\\B'").Status, 0);
}

} // namespace
