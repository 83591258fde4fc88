// zephra dialog end to end: a dialog's choices made by a script, written as
// a device mode, printed, and read back from the printer's stream; and what
// the command refuses.
#include "tests/support/root_fixture.h"
#include "tests/support/run_program.h"
#include "tools/readback/image.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace zephra::test {
namespace {

namespace fs = std::filesystem;

class SettingsDialogToolTest : public ::testing::Test {
  protected:
    int Zephra(std::vector<std::string> args) {
        args.insert(args.begin(), {"--root", root_.Path().string()});
        return RunProgram(std::string(ZEPHRA_DRIVER_DIR) + "/../bin/zephra", args, Path("out.txt"),
                          Path("err.txt"));
    }
    std::string Path(const std::string& name) const { return (root_.Path() / name).string(); }
    std::string Read(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name), std::ios::binary) << text;
    }
    TempRoot root_;
};

// Area 1 defined in the custom-area dialog and a chip hole: the printed
// side's header carries both rectangles, and the inspect preview outlines
// them.
TEST_F(SettingsDialogToolTest, OvercoatChoicesReachThePrintedStream) {
    Write("overcoat.txt", "click 1198\n"
                          "click 1200\n"
                          "type 1043 100\n"
                          "type 1045 50\n"
                          "type 1044 400\n"
                          "type 1046 300\n"
                          "click 1\n"
                          "click 1202\n"
                          "click 1\n");
    ASSERT_EQ(Zephra({"dialog", "overcoat", "--script", Path("overcoat.txt"), "--out",
                      Path("card.devmode")}),
              0)
        << Read("err.txt");
    EXPECT_NE(Read("out.txt").find("dialog ended with 1"), std::string::npos) << Read("out.txt");
    ASSERT_EQ(Zephra({"print", "--devmode", Path("card.devmode"), "--output", Path("card.prn"),
                      std::string(ZEPHRA_SOURCE_DIR) + "/examples/front.png"}),
              0)
        << Read("err.txt");
    const std::string stream = Read("card.prn");
    // Left, 641 - Bottom, Right, 641 - Top.
    EXPECT_NE(stream.find(",PCT100,341,400,591"), std::string::npos);
    EXPECT_NE(stream.find(",NCT90,295,260,450"), std::string::npos);
    EXPECT_EQ(stream.find(",PCT0,0,"), std::string::npos); // not the whole card

    ASSERT_EQ(Zephra({"inspect", Path("card.prn"), "--png", Path("preview")}), 0)
        << Read("err.txt");
    inspect::Image preview;
    std::string error;
    ASSERT_TRUE(inspect::ReadPng(Path("preview/card1-front-preview.png"), &preview, &error))
        << error;
    ASSERT_GT(preview.Width, 400u);
    auto pixel = [&](unsigned x, unsigned yFromBottom) {
        const size_t at =
            (static_cast<size_t>(preview.Height - 1 - yFromBottom) * preview.Width + x) *
            preview.Channels;
        return (preview.Pixels[at] << 16) | (preview.Pixels[at + 1] << 8) | preview.Pixels[at + 2];
    };
    // The area's top and bottom edges, and the hole's, in their colours.
    EXPECT_EQ(pixel(250, 591), 0x0096FFu);
    EXPECT_EQ(pixel(250, 341), 0x0096FFu);
    EXPECT_EQ(pixel(175, 450), 0xFF0000u);
    EXPECT_EQ(pixel(175, 295), 0xFF0000u);
}

// The record given is the one the dialog opens on, and the result keeps
// what the dialog did not touch.
TEST_F(SettingsDialogToolTest, EncoderOnAGivenRecord) {
    ASSERT_EQ(Zephra({"settings", "--set", "MacroEnd=]]", "--set", "Rotate180=1", "--out",
                      Path("in.devmode")}),
              0)
        << Read("err.txt");
    Write("encoder.txt", "type 1022 \"<<\"\nclick 1048\n");
    ASSERT_EQ(Zephra({"dialog", "encoder", "--devmode-in", Path("in.devmode"), "--script",
                      Path("encoder.txt"), "--out", Path("out.devmode")}),
              0)
        << Read("err.txt");
    ASSERT_EQ(Zephra({"settings", "--devmode-in", Path("out.devmode"), "--show"}), 0);
    const std::string shown = Read("out.txt");
    EXPECT_NE(shown.find("MacroStart = \"<<\""), std::string::npos) << shown;
    EXPECT_NE(shown.find("MacroEnd = \"]]\""), std::string::npos);
    EXPECT_NE(shown.find("Rotate180 = 1"), std::string::npos);
}

// A script that clicks a control the dialog has greyed is refused with its
// line, and no device mode is written.
TEST_F(SettingsDialogToolTest, ScriptOnADisabledControlIsRefusedWithItsLine) {
    Write("bad.txt", "click 1224\nclick 1198\nclick 1\n");
    EXPECT_NE(
        Zephra({"dialog", "overcoat", "--script", Path("bad.txt"), "--out", Path("bad.devmode")}),
        0);
    EXPECT_NE(Read("err.txt").find("bad.txt:2"), std::string::npos) << Read("err.txt");
    EXPECT_FALSE(fs::exists(Path("bad.devmode")));
}

} // namespace
} // namespace zephra::test
