// zephra print --preview: the job drawn through the driver and read back
// into pictures of each side as the card will look, upright as designed,
// without anything going to the printer; the same pictures that zephra
// inspect --png draws from the job's stream.
#include "tests/tools/print/tool_fixture.h"
#include "tools/readback/image.h"

namespace zephra::test {
namespace {

class Preview : public PrintTool {
  protected:
    inspect::Image Png(const fs::path& file) {
        inspect::Image image;
        std::string why;
        EXPECT_TRUE(inspect::ReadPng(file, &image, &why)) << why;
        return image;
    }
    static std::vector<int> Rgb(const inspect::Image& image, unsigned x, unsigned y) {
        const uint8_t* p = &image.Pixels[(y * image.Width + x) * 3];
        return {p[0], p[1], p[2]};
    }
    static bool IsWhite(const std::vector<int>& rgb) {
        return rgb == std::vector<int>{255, 255, 255};
    }
};

// A portrait design: a blue band along the top of the front, a black
// square at the top left of the back.
constexpr const char* kPortraitCard = R"({"pages": [
    {"operations": [{"op": "rectangle", "area": [0, 0, 642, 200], "fill": "#1E40AF"}]},
    {"operations": [{"op": "rectangle", "area": [0, 0, 100, 100], "fill": "black"}]}]})";

TEST_F(Preview, PortraitTwoSidedCardIsUprightOnBothSides) {
    ASSERT_EQ(Zephra({"printer", "add", "Duo", "--duplex"}).Status, 0);
    const fs::path card = root_.Path() / "portrait.json";
    std::ofstream(card) << kPortraitCard;
    const fs::path dir = root_.Path() / "preview";
    const ToolResult r = Zephra({"--printer", "Duo", "print", "--portrait", "--preview",
                                 dir.string(), "--track", "1=ABC", card.string()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("previewed 2 pages (1 card)"), std::string::npos) << r.Out;

    const inspect::Image front = Png(dir / "card1-front-preview.png");
    const inspect::Image back = Png(dir / "card1-back-preview.png");
    for (const inspect::Image* side : {&front, &back}) {
        EXPECT_EQ(side->Width, 642u);
        EXPECT_EQ(side->Height, 1016u);
    }
    // The front's band is at its top, the bottom is white.
    EXPECT_FALSE(IsWhite(Rgb(front, 320, 100)));
    EXPECT_TRUE(IsWhite(Rgb(front, 320, 600)));
    EXPECT_TRUE(IsWhite(Rgb(front, 320, 1000)));
    // The back's square, resin black, is at its top left, nowhere else.
    EXPECT_EQ(Rgb(back, 40, 40), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(IsWhite(Rgb(back, 600, 40)));
    EXPECT_TRUE(IsWhite(Rgb(back, 40, 980)));
    EXPECT_TRUE(IsWhite(Rgb(back, 600, 980)));

    // Nothing was printed or kept.
    EXPECT_FALSE(fs::exists(root_.Path() / "root" / "output" / "Duo.prn"));
    EXPECT_NE(Zephra({"jobs", "list"}).Out.find("no kept jobs"), std::string::npos);

    // The same pictures as inspect --png of the job's stream.
    const fs::path job = root_.Path() / "job.prn";
    ASSERT_EQ(Zephra({"--printer", "Duo", "print", "--portrait", "--output", job.string(),
                      "--track", "1=ABC", card.string()})
                  .Status,
              0);
    const fs::path inspected = root_.Path() / "inspected";
    ASSERT_EQ(
        Zephra({"inspect", job.string(), "--png", inspected.string(), "--orientation", "portrait"})
            .Status,
        0);
    for (const char* f : {"card1-front-preview.png", "card1-back-preview.png"}) {
        EXPECT_TRUE(ReadAll(dir / f) == ReadAll(inspected / f)) << f;
    }
}

TEST_F(Preview, ResinBlackIsDistinctFromCompositeBlack) {
    const fs::path card = root_.Path() / "black.json";
    std::ofstream(card) << R"({"pages": [{"operations": [
        {"op": "rectangle", "area": [100, 300, 400, 500], "fill": "black"}]}]})";
    const fs::path resin = root_.Path() / "resin";
    const fs::path composite = root_.Path() / "composite";
    ASSERT_EQ(Zephra({"print", "--preview", resin.string(), card.string()}).Status, 0);
    ASSERT_EQ(
        Zephra({"print", "--colour", "ymc", "--preview", composite.string(), card.string()}).Status,
        0);
    EXPECT_EQ(Rgb(Png(resin / "card1-front-preview.png"), 250, 400), (std::vector<int>{0, 0, 0}));
    const std::vector<int> dyes = Rgb(Png(composite / "card1-front-preview.png"), 250, 400);
    EXPECT_NE(dyes, (std::vector<int>{0, 0, 0}));
    EXPECT_LT(dyes[0] + dyes[1] + dyes[2], 3 * 80) << "still dark";
}

} // namespace
} // namespace zephra::test
