// Encoding text capture on the module's code: the track store, macro fields
// filled to their last byte, and what happens without memory. The table of
// texts as an application draws them is in front_capture_test.cpp.
#include "render/core/capture.h"
#include "render/device/pool.h"
#include "tests/render/core/hooks/card_page.h"

#include "platform/engine/objects.h"
#include "platform/engine/pool.h"

#include <array>

namespace zephra::test {
namespace {

// A text call as the drawing front makes it: the characters in pwszOrg and
// one glyph block per character, so that a drawn text leaves ink.
class TextCall {
  public:
    explicit TextCall(const std::string& text) : chars_(text.begin(), text.end()) {
        chars_.push_back(0);
        std::memset(storage_.data(), 0, storage_.size());
        glyph_ = reinterpret_cast<GLYPHBITS*>(storage_.data());
        glyph_->ptlOrigin = {0, -8};
        glyph_->sizlBitmap = {8, 8};
        std::memset(glyph_->aj, 0xFF, 8);
        def_.pgb = glyph_;
        positions_.resize(text.size());
        for (size_t i = 0; i < text.size(); ++i) {
            positions_[i] = {
                static_cast<HGLYPH>(i + 1), &def_, {static_cast<LONG>(50 + 10 * i), 100}};
        }
        str_.cGlyphs = static_cast<ULONG>(text.size());
        str_.ulCharInc = 10;
        str_.rclBkGround = {50, 92, static_cast<LONG>(50 + 10 * text.size()), 100};
        str_.pgp = positions_.data();
        str_.pwszOrg = chars_.data();
    }
    BOOL Draw(SURFOBJ* pso, ULONG colour = kRed) {
        BRUSHOBJ brush{};
        brush.iSolidColor = colour;
        return DrvTextOut(pso, &str_, &font_, clip_.Get(), nullptr, nullptr, &brush, nullptr,
                          nullptr, R2_COPYPEN | (R2_COPYPEN << 8));
    }
    STROBJ* Str() { return &str_; }

  private:
    std::u16string chars_;
    alignas(8) std::array<BYTE, sizeof(GLYPHBITS) + 16> storage_;
    GLYPHBITS* glyph_;
    GLYPHDEF def_;
    std::vector<GLYPHPOS> positions_;
    STROBJ str_{};
    FONTOBJ font_{};
    engine::ClipRegion clip_;
};

TEST_F(CardPageTest, MacroFieldsWithoutTerminatorAreReadWithinThemselves) {
    // A stored record may fill a macro field to its last byte; the field
    // ends there, it does not run into the next one.
    PrivateDevmode* p = ::Settings(page_.Pdev());
    std::memcpy(p->MacroStart, "<<<<<<<<<<", 10);
    std::memcpy(p->MacroEnd, ">>>>>>>>>>", 10);
    EXPECT_TRUE(IsMacro(page_.Pdev(), "<<<<<<<<<1DATA>>>>>>>>>"));
    EXPECT_STREQ(page_.Pdev()->TrackData[0], "DATA");
}

TEST_F(CardPageTest, StoreTrackRejectsWhatIsNotTrackData) {
    CardPdev* pdev = page_.Pdev();
    ASSERT_TRUE(StoreTrack(pdev, 1, "KEEP"));
    EXPECT_FALSE(StoreTrack(pdev, 1, ""));
    EXPECT_FALSE(StoreTrack(pdev, 1, nullptr));
    EXPECT_FALSE(StoreTrack(pdev, -1, "X"));
    EXPECT_FALSE(StoreTrack(pdev, 3, "X"));
    EXPECT_FALSE(StoreTrack(nullptr, 0, "X"));
    EXPECT_STREQ(pdev->TrackData[1], "KEEP") << "a rejected store changes nothing";
    EXPECT_EQ(pdev->TrackData[0], nullptr);
    EXPECT_EQ(pdev->TrackData[2], nullptr);
    EXPECT_FALSE(IsMacro(nullptr, "~1ABC"));
    EXPECT_FALSE(IsMacro(pdev, nullptr));
}

TEST_F(CardPageTest, TrackStringsComeFromThePool) {
    CardPdev* pdev = page_.Pdev();
    const size_t before = engine::OutstandingWithTag(kPoolTag); // "Tov1"
    ASSERT_TRUE(StoreTrack(pdev, 0, "AAA"));
    ASSERT_TRUE(StoreTrack(pdev, 0, "BBBB"));
    ASSERT_TRUE(StoreTrack(pdev, 2, "C"));
    EXPECT_EQ(engine::OutstandingWithTag(kPoolTag), before + 2) << "the replaced string is freed";
    EXPECT_TRUE(AnyTrackDataPresent(pdev));
    DiscardTrackData(pdev);
    EXPECT_FALSE(AnyTrackDataPresent(pdev));
    EXPECT_EQ(pdev->TrackData[0], nullptr);
    EXPECT_EQ(pdev->TrackData[2], nullptr);
    EXPECT_EQ(engine::OutstandingWithTag(kPoolTag), before);
    EXPECT_FALSE(AnyTrackDataPresent(nullptr));
}

TEST_F(CardPageTest, NoMemoryForTheTrackStillKeepsTheTextOffThePage) {
    // The conversion buffer is the first allocation, the track string the
    // second.
    const PageImage white(page_.Colour());
    ASSERT_TRUE(StoreTrack(page_.Pdev(), 0, "OLD"));
    TextCall call("~1NEW");
    engine::FailNthAllocation(2);
    EXPECT_FALSE(call.Draw(page_.Colour()));
    engine::FailNthAllocation(0);
    EXPECT_EQ(page_.Pdev()->TrackData[0], nullptr) << "the old data is not sent as the new";
    EXPECT_TRUE(SameBitmap("ColourSurface", page_.Colour(), white));
}

TEST_F(CardPageTest, NoMemoryForTheConversionDrawsTheText) {
    const PageImage white(page_.Colour());
    TextCall call("~1NEW");
    engine::FailNthAllocation(1);
    EXPECT_TRUE(call.Draw(page_.Colour()));
    engine::FailNthAllocation(0);
    EXPECT_EQ(page_.Pdev()->TrackData[0], nullptr);
    EXPECT_FALSE(SameBitmap("ColourSurface", page_.Colour(), white)) << "the text was not drawn";
}

TEST_F(CardPageTest, TextWithoutCharactersIsDrawn) {
    // A string object without its characters cannot be examined.
    TextCall call("~1ABC");
    call.Str()->pwszOrg = nullptr;
    EXPECT_TRUE(call.Draw(page_.Colour()));
    EXPECT_EQ(page_.Pdev()->TrackData[0], nullptr);
}

TEST_F(CardPageTest, TextOnASurfaceWithoutRecordIsDrawnAndNotExamined) {
    // A bitmap of the engine's own belongs to no device record: the text
    // is the engine's to draw, whatever it says.
    TestBitmap target(200, 150, BMF_24BPP);
    target.Fill(0xFF);
    const PageImage white(target.Obj());
    TextCall call("~1ABC");
    EXPECT_TRUE(call.Draw(target.Obj()));
    EXPECT_FALSE(SameBitmap("target", target.Obj(), white)) << "the text was not drawn";
    EXPECT_FALSE(AnyTrackDataPresent(page_.Pdev()));
}

} // namespace
} // namespace zephra::test
