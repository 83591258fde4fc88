// Panel pictures: pixels come back from the head positions of both layouts,
// the side preview combines the inks and outlines the overcoat areas, and
// PNG files round-trip and never appear half-written.
#include "stream_builder.h"
#include "tools/readback/image.h"
#include "tools/readback/stream.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace zephra::test {
namespace {

using inspect::HeadLayout;

// The documented places of pixel 0 of a 642-pixel line: head position 15
// (linear: 0x80 of byte 2) and 662 (interleaved: 0x10 of byte 94).
TEST(InspectImage, FindsPixelZeroWhereTheHeadLayoutsPutIt) {
    struct Row {
        const char* Name;
        HeadLayout Layout;
        size_t LineSize;
        size_t Byte;
        uint8_t Mask;
    } rows[] = {{"linear", HeadLayout::Linear, 84, 2, 0x80},
                {"interleaved", HeadLayout::Interleaved, 96, 94, 0x10}};
    for (const Row& row : rows) {
        std::vector<uint8_t> line(row.LineSize, 0);
        line[row.Byte] = row.Mask;
        std::vector<uint8_t> levels(642, 0xEE);
        inspect::LineLevels(line.data(), line.size(), row.Layout, true, 642, 50, levels.data());
        EXPECT_EQ(levels[0], 127) << row.Name << " pixel 0";
        for (size_t i = 1; i < levels.size(); ++i) {
            ASSERT_EQ(levels[i], 0) << row.Name << " pixel " << i;
        }
    }
}

// Levels packed by the test's own packer come back; the linear layout has
// no plane for level bit 0.
TEST(InspectImage, LevelsRoundTripThroughBothLayouts) {
    std::vector<uint8_t> levels(642);
    for (size_t i = 0; i < levels.size(); ++i) {
        levels[i] = static_cast<uint8_t>((i * 37) % 128);
    }
    for (Layout layout : {Layout::Linear, Layout::Interleaved}) {
        const bool linear = layout == Layout::Linear;
        std::vector<uint8_t> line = PackLine(layout, false, levels);
        std::vector<uint8_t> got(levels.size());
        inspect::LineLevels(line.data(), line.size(),
                            linear ? HeadLayout::Linear : HeadLayout::Interleaved, false,
                            levels.size(), 50, got.data());
        for (size_t i = 0; i < levels.size(); ++i) {
            const uint8_t expected = linear ? static_cast<uint8_t>(levels[i] & ~1u) : levels[i];
            ASSERT_EQ(got[i], expected) << (linear ? "linear" : "interleaved") << " pixel " << i;
        }
    }
}

inspect::StreamReport Read(const std::vector<uint8_t>& bytes) {
    inspect::StreamReport r = inspect::InspectStream(bytes);
    EXPECT_TRUE(r.Ok());
    return r;
}

// A 4-line, 8-pixel side: yellow everywhere, cyan on pixel 0 of every
// line, resin black on line 3; a coat area and a hole outlined.
std::vector<uint8_t> PreviewStream() {
    StreamBuilder b;
    b.StartWord(false);
    std::vector<uint8_t> cyan(8, 0);
    cyan[0] = 127;
    std::vector<uint8_t> none(8, 0), all(8, 1);
    BlockSpec black = Uniform(3, 4, PackLine(Layout::Interleaved, true, none));
    black.Lines[3] = PackLine(Layout::Interleaved, true, all);
    b.Side({",NOC1", ",VER53", ",LANENG", ",KEE", ",SLWOFF", ",DPXOFF", ",PAG1", ",IMFBGRK",
            ",XCO0", ",YCO0", ",WID4", ",HGT8", ",OVRON", ",NNNOFF", ",USFOFF", ",PCT0,0,3,7",
            ",NCT1,2,2,5"},
           {Uniform(0, 4, PackLine(Layout::Interleaved, false, std::vector<uint8_t>(8, 127))),
            Uniform(2, 4, PackLine(Layout::Interleaved, false, cyan)), black},
           false);
    return b.Bytes();
}

TEST(InspectImage, PreviewCombinesInksAndOutlinesAreas) {
    std::vector<uint8_t> bytes = PreviewStream();
    inspect::StreamReport r = Read(bytes);
    const inspect::Side& side = r.Cards[0].Sides[0];
    inspect::Image panel;
    std::string why;
    ASSERT_TRUE(inspect::RenderPanel(bytes, side, side.Panels[1], &panel, &why)) << why;
    ASSERT_EQ(panel.Width, 4u);
    ASSERT_EQ(panel.Height, 8u);
    // Cyan is on pixel 0 of each line: the top row once the side is turned
    // back by 180 degrees.
    EXPECT_EQ(panel.Pixels[0 * 4 + 1], 0);
    EXPECT_EQ(panel.Pixels[1 * 4 + 1], 255);

    inspect::Image preview;
    ASSERT_TRUE(inspect::RenderSidePreview(bytes, side, &preview, &why)) << why;
    ASSERT_EQ(preview.Channels, 3u);
    auto rgb = [&](unsigned x, unsigned y) {
        const uint8_t* p = &preview.Pixels[(y * preview.Width + x) * 3];
        return std::vector<int>{p[0], p[1], p[2]};
    };
    struct Row {
        const char* Name;
        unsigned X, Y;
        std::vector<int> Rgb;
    } rows[] = {
        {"yellow only", 2, 1, {255, 255, 40}}, // inside the coat area, off the hole
        {"coat bottom edge", 2, 7, {0, 150, 255}},
        {"coat right edge", 3, 4, {0, 150, 255}},
        {"hole outline", 1, 2, {255, 0, 0}}, // y 5 from the bottom is row 2
    };
    for (const Row& row : rows) {
        EXPECT_EQ(rgb(row.X, row.Y), row.Rgb) << row.Name << " at " << row.X << "," << row.Y;
    }
    // Without outlines: a stream whose side has no areas shows the inks.
    inspect::Side bare = side;
    bare.Head.Settings.CoatAreas.clear();
    bare.Head.Settings.Holes.clear();
    ASSERT_TRUE(inspect::RenderSidePreview(bytes, bare, &preview, &why));
    // The dyes never reach black: full cyan leaves the dyes' darkest red,
    // full yellow their darkest blue.
    EXPECT_EQ(rgb(2, 0), (std::vector<int>{56, 255, 40})) << "yellow and cyan make green";
    EXPECT_EQ(rgb(0, 4), (std::vector<int>{0, 0, 0})) << "resin black of the last line";
    EXPECT_EQ(rgb(1, 1), (std::vector<int>{255, 255, 40})) << "yellow";
}

class PngFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("zephra-inspect-png-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(PngFiles, RoundTripGreyAndColour) {
    for (unsigned channels : {1u, 3u}) {
        inspect::Image image;
        image.Width = 5;
        image.Height = 3;
        image.Channels = channels;
        for (size_t i = 0; i < 15 * channels; ++i) {
            image.Pixels.push_back(static_cast<uint8_t>(i * 13));
        }
        std::string error;
        auto path = dir_ / ("image" + std::to_string(channels) + ".png");
        ASSERT_TRUE(inspect::WritePng(path, image, &error)) << error;
        inspect::Image back;
        ASSERT_TRUE(inspect::ReadPng(path, &back, &error)) << error;
        EXPECT_EQ(back.Width, 5u);
        EXPECT_EQ(back.Height, 3u);
        EXPECT_EQ(back.Channels, channels);
        EXPECT_EQ(back.Pixels, image.Pixels);
    }
}

TEST_F(PngFiles, AFailedWriteLeavesNoFile) {
    inspect::Image image;
    image.Width = 1;
    image.Height = 1;
    image.Pixels = {0};
    std::string error;
    auto path = dir_ / "missing" / "image.png";
    EXPECT_FALSE(inspect::WritePng(path, image, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
    inspect::Image empty;
    EXPECT_FALSE(inspect::WritePng(dir_ / "empty.png", empty, &error));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "empty.png"));
}

} // namespace
} // namespace zephra::test
