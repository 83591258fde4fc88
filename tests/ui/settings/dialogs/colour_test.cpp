// The Color correction dialog with its preview of the test bitmap, and the
// Advanced Color Correction dialog with the colour matching matrix.
#include "tests/ui/settings/dialogs/dialog_harness.h"

#include <filesystem>
#include <fstream>

namespace zephra::test {
namespace {

// The preview as painted: the rectangle at (10, 10) of the dialog's client
// area, as large as the test bitmap.
class ColourTest : public DialogTest {
  protected:
    // The preview's pixels: the rectangle (10, 10)-(10 + w, 10 + h) of the
    // dialog's client area.
    static std::vector<uint32_t> Preview(ModalDialog& d, int w, int h) {
        const user::Image image = d.ClientImage();
        std::vector<uint32_t> pixels;
        for (int y = 10; y < 10 + h && y < image.Height; ++y) {
            for (int x = 10; x < 10 + w && x < image.Width; ++x) {
                pixels.push_back(image.Pixel(x, y));
            }
        }
        return pixels;
    }
    std::filesystem::path TestBitmap() const {
        return root_.Host(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZPCLRTST.BMP");
    }
    // Width and height of the installed test bitmap.
    void BitmapSize(int* w, int* h) const {
        std::ifstream in(TestBitmap(), std::ios::binary);
        char header[26] = {};
        in.read(header, sizeof header);
        int32_t width = 0, height = 0;
        std::memcpy(&width, header + 18, 4);
        std::memcpy(&height, header + 22, 4);
        *w = width;
        *h = height < 0 ? -height : height;
    }
};

TEST_F(ColourTest, SlidersStoreAtOnceAndShowTheirValues) {
    ModalDialog& d = Open("colour-correction");
    d.ExpectStates("1107:text=0 1101:value=0 1112:text=0");
    d.Do({"slide 1101 -100", "slide 1106 45"});
    d.ExpectStates("1107:text=-100 1101:value=-100 1112:text=45 1106:value=45");
    EXPECT_EQ(settings_.Settings.Intensity[0], -100);
    EXPECT_EQ(settings_.Settings.Contrast[2], 45);
    d.Do({"ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields("Intensity[0]=-100 Contrast[2]=45 Intensity[1]=0");
}

TEST_F(ColourTest, TheRecordsValuesAreShownAtTheStart) {
    Set({"Intensity[1]=-7", "Contrast[0]=100"});
    ModalDialog& d = Open("colour-correction");
    d.ExpectStates("1108:text=-7 1102:value=-7 1110:text=100 1104:value=100");
}

TEST_F(ColourTest, RestoreDefaultsThenCancelGivesBackTheRecord) {
    Set({"ColourFlags=3", "Intensity[0]=20", "Contrast[1]=-30"});
    const std::vector<BYTE> before = record_;
    ModalDialog& d = Open("colour-correction");
    d.Do({"click 1041"});
    d.ExpectStates("1107:text=0 1101:value=0 1111:text=0 1105:value=0");
    EXPECT_EQ(settings_.Settings.ColourFlags, 2); // bit 0 cleared, matching kept
    d.Do({"cancel"});
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(record_, before);
}

TEST_F(ColourTest, CloseKeepsTheChangesAndCancelDiscardsThem) {
    {
        ModalDialog& d = Open("colour-correction");
        d.Do({"slide 1102 30", "close"});
        EXPECT_EQ(Finish(), 0);
        ExpectFields("Intensity[1]=30");
    }
    ModalDialog& d = Open("colour-correction");
    d.Do({"slide 1102 -60", "cancel"});
    EXPECT_EQ(Finish(), 0);
    ExpectFields("Intensity[1]=30");
}

// Each move starts again from the unadjusted bitmap: back and forth ends
// as a fresh start with the same values does, and a move changes it.
TEST_F(ColourTest, PreviewAfterMovesEqualsAFreshStart) {
    int w = 0, h = 0;
    BitmapSize(&w, &h);
    ASSERT_GT(w, 0);
    std::vector<uint32_t> neutral, moved, fresh;
    {
        ModalDialog& d = Open("colour-correction");
        neutral = Preview(d, w, h);
        d.Do({"slide 1101 -100", "slide 1104 60", "slide 1101 40", "slide 1101 20"});
        moved = Preview(d, w, h);
        d.Do({"ok"});
        Finish();
    }
    ExpectFields("Intensity[0]=20 Contrast[0]=60");
    {
        ModalDialog& d = Open("colour-correction");
        fresh = Preview(d, w, h);
    }
    EXPECT_NE(moved, neutral);
    EXPECT_EQ(moved, fresh);
}

// Intensity red 20 alone: the preview turns redder.
TEST_F(ColourTest, RedIntensityMakesThePreviewRedder) {
    int w = 0, h = 0;
    BitmapSize(&w, &h);
    ModalDialog& d = Open("colour-correction");
    const std::vector<uint32_t> before = Preview(d, w, h);
    d.Do({"slide 1101 20"});
    const std::vector<uint32_t> after = Preview(d, w, h);
    // Red rises where it can; green and blue keep their tables.
    long redder = 0;
    size_t otherChanged = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        redder += static_cast<long>((after[i] >> 16) & 0xFF) -
                  static_cast<long>((before[i] >> 16) & 0xFF);
        otherChanged += (after[i] & 0xFFFF) != (before[i] & 0xFFFF);
    }
    EXPECT_GT(redder, 0);
    EXPECT_EQ(otherChanged, 0u);
}

// A damaged test bitmap gives no preview; the sliders work as usual.
TEST_F(ColourTest, DamagedTestBitmapLeavesThePreviewOutOnly) {
    int w = 0, h = 0;
    BitmapSize(&w, &h);
    {
        std::ofstream out(TestBitmap(), std::ios::binary | std::ios::trunc);
        out << "BM this is not a bitmap";
    }
    ModalDialog& d = Open("colour-correction");
    const std::vector<uint32_t> area = Preview(d, w, h);
    for (uint32_t p : area) {
        ASSERT_EQ(p, area[0]) << "something was drawn";
    }
    d.Do({"slide 1103 -55", "ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields("Intensity[2]=-55");
}

// ---------------------------------------------------------------- matrix

TEST_F(DialogTest, MatrixShowsTheDefaultsGreyWithoutColourMatching) {
    ModalDialog& d = Open("advanced-colour");
    d.ExpectStates("1175:text=-80 1176:text=0 1178:text=144 1183:text=112 1184:text=0 "
                   "1174:disabled 1175:disabled 1180:disabled 1184:disabled");
    d.Do({"ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields("ColourMatrix[0]=-80 ColourMatrix[3]=144 ColourMatrix[7]=112");
}

TEST_F(DialogTest, MatrixTakesIntegersOfAnySize) {
    Set({"ColourFlags=2"});
    ModalDialog& d = Open("advanced-colour");
    d.ExpectStates("1174:enabled 1175:enabled 1184:enabled");
    d.Do({"type 1175 -5", "type 1179 123456", "ok"});
    EXPECT_EQ(Finish(), 1);
    ExpectFields("ColourMatrix[0]=-5 ColourMatrix[4]=123456 ColourMatrix[3]=144");
}

// At the first edit that holds no integer the message is shown and the
// dialog stays; the edits read before it are stored already.
TEST_F(DialogTest, MatrixRefusesFractionsAndEmptyFields) {
    const char* refused[] = {"type 1177 1.5", "clear 1177", "type 1177 x"};
    for (const char* action : refused) {
        SCOPED_TRACE(action);
        record_ = DefaultDevmode();
        Set({"ColourFlags=2"});
        ModalDialog& d = Open("advanced-colour");
        d.Do({"type 1175 11", action, "type 1178 -9", "ok"});
        user::WindowInfo box;
        ASSERT_TRUE(user::Describe(d.Active(), &box));
        EXPECT_EQ(box.Text, "Invalid values");
        EXPECT_NE(user::DumpTree(box).find("The matrix values entered are invalid."),
                  std::string::npos);
        d.Do({"ok"});
        EXPECT_EQ(settings_.Settings.ColourMatrix[0], 11);
        EXPECT_EQ(settings_.Settings.ColourMatrix[3], 144); // not read yet
        d.Do({"type 1177 3", "close"});
        EXPECT_EQ(Finish(), 1);
        ExpectFields("ColourMatrix[0]=11 ColourMatrix[2]=3 ColourMatrix[3]=-9");
    }
}

TEST_F(DialogTest, MatrixCancelPutsItsBytesBack) {
    Set({"ColourFlags=2"});
    const std::vector<BYTE> before = record_;
    ModalDialog& d = Open("advanced-colour");
    d.Do({"type 1175 1", "type 1176 1.5", "ok", "ok", "cancel"});
    EXPECT_EQ(Finish(), 0);
    EXPECT_EQ(record_, before);
}

} // namespace
} // namespace zephra::test
