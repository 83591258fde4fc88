// The drawing front over a driver loaded through the engine's loader: the
// document calls and hooked drawing reach the driver through its function
// table with the objects it expects, and drawing it did not hook is done by
// the engine's services on the same surface.
#include "platform/engine/front/dc.h"
#include "platform/engine/surface.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zephra;

struct FakeLog {
    std::vector<std::string> Calls;
    std::u16string TextChars;
    ULONG TextGlyphs = 0;
    bool TextFontGiven = false;
    ULONG CopySourceFormat = 0;
    FLONG CopyXlateFlags = 0;
    std::vector<ULONG> CopyTable;
    bool WrongRecord = false;
};

namespace {

class Front : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        driver_ = engine::DriverModule::Load(FAKE_DRIVER, &error);
        ASSERT_TRUE(driver_) << error;
        self_ = dlopen(FAKE_DRIVER, RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(self_, nullptr);
        auto logFn = reinterpret_cast<FakeLog* (*)()>(dlsym(self_, "FakeDriverLog"));
        ASSERT_NE(logFn, nullptr);
        log_ = logFn();
        *log_ = FakeLog{};
        device_ = engine::Device::Enable(*driver_, engine::DeviceOptions{}, nullptr, &error);
        ASSERT_TRUE(device_) << error;
        dc_ = front::DeviceContext::Create(*device_, &error);
        ASSERT_TRUE(dc_) << error;
    }
    void TearDown() override {
        dc_.reset();
        device_.reset();
        if (self_) {
            dlclose(self_);
        }
        driver_.reset();
    }
    ULONG Pixel(LONG x, LONG y) { return front::SurfaceColour(dc_->Surface(), x, y); }
    size_t CountNot(ULONG colour, const RECTL& r) {
        size_t n = 0;
        for (LONG y = r.top; y < r.bottom; ++y) {
            for (LONG x = r.left; x < r.right; ++x) {
                n += Pixel(x, y) != colour;
            }
        }
        return n;
    }

    std::unique_ptr<engine::DriverModule> driver_;
    void* self_ = nullptr;
    FakeLog* log_ = nullptr;
    std::unique_ptr<engine::Device> device_;
    std::unique_ptr<front::DeviceContext> dc_;
};

TEST_F(Front, DocumentCallsAndHookedDrawingGoThroughTheDriver) {
    SURFOBJ* so = dc_->Surface();
    ASSERT_NE(so, nullptr);
    EXPECT_EQ(so->iType, STYPE_DEVICE);
    EXPECT_EQ(so->sizlBitmap.cx, 64);
    ASSERT_TRUE(dc_->StartDoc(u"card"));
    ASSERT_TRUE(dc_->StartPage());
    EXPECT_EQ(CountNot(0xFFFFFF, {0, 0, 64, 48}), 0u);

    ASSERT_TRUE(dc_->Text(2, 2, "Hi~", "DejaVu Sans", 16, 0x000000));
    EXPECT_EQ(log_->TextChars, u"Hi~");
    EXPECT_EQ(log_->TextGlyphs, 3u);
    EXPECT_TRUE(log_->TextFontGiven);
    EXPECT_GT(CountNot(0xFFFFFF, {2, 2, 30, 22}), 20u);

    // A 1-bit image with its own colours goes through DrvCopyBits with its
    // colour table.
    front::Image im = front::Image::Make(2, 2, BMF_1BPP);
    im.Palette = {0x0000FF, 0xFF0000};
    im.Row(0)[0] = 0x40; // (1, 0) is index 1
    ASSERT_TRUE(dc_->DrawImage(40, 30, im));
    EXPECT_EQ(log_->CopySourceFormat, static_cast<ULONG>(BMF_1BPP));
    EXPECT_EQ(log_->CopyXlateFlags & XO_TABLE, static_cast<FLONG>(XO_TABLE));
    EXPECT_EQ(log_->CopyTable, (std::vector<ULONG>{0x0000FF, 0xFF0000}));
    EXPECT_EQ(Pixel(40, 30), 0x0000FFu);
    EXPECT_EQ(Pixel(41, 30), 0xFF0000u);

    ASSERT_TRUE(dc_->FillRect({50, 0, 60, 4}, 0x00FF00));
    EXPECT_EQ(Pixel(55, 2), 0x00FF00u);

    ASSERT_TRUE(dc_->SendPage());
    ASSERT_TRUE(dc_->EndDoc());
    EXPECT_EQ(log_->Calls, (std::vector<std::string>{"StartDoc", "StartPage", "TextOut", "CopyBits",
                                                     "BitBlt", "SendPage", "EndDoc"}));
    EXPECT_FALSE(log_->WrongRecord) << "a hook got a surface without the driver's record";
}

TEST_F(Front, UnhookedDrawingIsDoneByTheEngine) {
    ASSERT_TRUE(dc_->StartPage());
    front::ShapeStyle style;
    style.FillColour = 0xFF0000;
    style.Stroke = true;
    style.StrokeColour = 0x0000FF;
    style.PenWidth = 3;
    ASSERT_TRUE(dc_->Ellipse({4, 4, 24, 24}, style));
    EXPECT_EQ(Pixel(14, 14), 0xFF0000u);
    EXPECT_EQ(Pixel(5, 14), 0x0000FFu);
    ASSERT_TRUE(dc_->Line(0, 40, 30, 40, 0x000000));
    EXPECT_EQ(Pixel(10, 40), 0u);

    // The surface is not hooked for stretching, so the driver's
    // DrvStretchBlt is not called even though its table has it.
    front::Image im = front::Image::Make(2, 1, BMF_24BPP);
    im.Row(0)[2] = 0xFF; // pixel 0 red, pixel 1 black
    ASSERT_TRUE(dc_->StretchImage({30, 30, 38, 34}, {0, 0, 2, 1}, im));
    EXPECT_EQ(Pixel(30, 30), 0xFF0000u);
    EXPECT_EQ(Pixel(37, 33), 0u);
    for (const auto& c : log_->Calls) {
        EXPECT_NE(c, "StretchBlt");
    }

    // Drawing restricted to a clip.
    dc_->SetClip({{0, 0, 10, 48}});
    ASSERT_TRUE(dc_->FillRect({0, 44, 64, 48}, 0x00FF00));
    EXPECT_EQ(Pixel(9, 45), 0x00FF00u);
    EXPECT_EQ(Pixel(10, 45), 0xFFFFFFu);

    const auto dir =
        std::filesystem::temp_directory_path() / ("zephra-front-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string error;
    ASSERT_TRUE(dc_->SavePage((dir / "page.png").string(), &error)) << error;
    front::Image back;
    ASSERT_TRUE(front::LoadPng((dir / "page.png").string(), &back, &error)) << error;
    EXPECT_EQ(back.Width, 64);
    EXPECT_EQ(back.Row(30)[3 * 30 + 2], 0xFF); // the red of the stretched image
    std::filesystem::remove_all(dir);
}

TEST_F(Front, BadDrawingArgumentsFail) {
    EXPECT_FALSE(dc_->Text(0, 0, "", "DejaVu Sans", 12, 0));
    front::Image empty;
    EXPECT_FALSE(dc_->DrawImage(0, 0, empty));
    // A rop that needs a source, given none.
    EXPECT_FALSE(dc_->BitBlt({0, 0, 4, 4}, nullptr, POINTL{0, 0}, 0, 0xCCCC));
}

} // namespace
