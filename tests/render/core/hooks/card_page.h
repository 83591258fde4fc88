// A card page for hook tests: a device record made by DrvEnablePDEV on an
// engine device, its two page bitmaps from DrvEnableSurface, and the page
// state the page flow would set (both layers white, the black layer
// active, the side). Bitmaps are compared by their bytes; on a difference
// the first differing pixel is printed with what came and what was
// expected.
#pragma once

#include "common/devmode.h"
#include "platform/engine/device.h"
#include "platform/engine/surface.h"
#include "render/core/driver.h"
#include "render/device/pdev.h"
#include "tests/support/devmode_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zephra::test {

// BGR bytes of a colour page pixel.
struct Bgr {
    BYTE B, G, R;
    bool operator==(const Bgr&) const = default;
};
constexpr Bgr kWhiteBgr = {0xFF, 0xFF, 0xFF};
constexpr Bgr kBlackBgr = {0x00, 0x00, 0x00};
constexpr Bgr kBlueBgr = {0xFF, 0x00, 0x00};
constexpr Bgr kRedBgr = {0x00, 0x00, 0xFF};

// A solid colour value of the colour page (0x00RRGGBB as the engine reads
// BGR bytes).
constexpr ULONG kRed = 0xFF0000;
constexpr ULONG kBlue = 0x0000FF;
constexpr ULONG kDarkGrey = 0x404040;
constexpr ULONG kWhite = 0xFFFFFF;

// An engine bitmap owned by a test, locked for its life.
class TestBitmap {
  public:
    TestBitmap(LONG cx, LONG cy, ULONG format, FLONG fl = BMF_TOPDOWN, LONG width = 0) {
        handle_ =
            reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, width, format, fl, nullptr));
        obj_ = handle_ ? EngLockSurface(handle_) : nullptr;
    }
    ~TestBitmap() {
        if (obj_) {
            EngUnlockSurface(obj_);
        }
        if (handle_) {
            EngDeleteSurface(handle_);
        }
    }
    TestBitmap(const TestBitmap&) = delete;
    TestBitmap& operator=(const TestBitmap&) = delete;

    SURFOBJ* Obj() const { return obj_; }
    BYTE* Row(LONG y) const { return static_cast<BYTE*>(obj_->pvScan0) + y * obj_->lDelta; }
    void Fill(BYTE b) const { std::memset(obj_->pvBits, b, obj_->cjBits); }

    void Set24(LONG x, LONG y, Bgr c) const {
        BYTE* p = Row(y) + 3 * x;
        p[0] = c.B;
        p[1] = c.G;
        p[2] = c.R;
    }
    void Set1(LONG x, LONG y, int bit) const {
        BYTE& b = Row(y)[x / 8];
        const BYTE mask = static_cast<BYTE>(0x80 >> (x % 8));
        b = static_cast<BYTE>(bit ? (b | mask) : (b & ~mask));
    }
    void Set4(LONG x, LONG y, int index) const {
        BYTE& b = Row(y)[x / 2];
        b = (x & 1) ? static_cast<BYTE>((b & 0xF0) | index)
                    : static_cast<BYTE>((b & 0x0F) | (index << 4));
    }
    void Set8(LONG x, LONG y, int index) const { Row(y)[x] = static_cast<BYTE>(index); }
    void Set16(LONG x, LONG y, WORD v) const {
        Row(y)[2 * x] = static_cast<BYTE>(v);
        Row(y)[2 * x + 1] = static_cast<BYTE>(v >> 8);
    }
    void Set32(LONG x, LONG y, ULONG v) const { std::memcpy(Row(y) + 4 * x, &v, 4); }

  private:
    HSURF handle_ = nullptr;
    SURFOBJ* obj_ = nullptr;
};

// The expected bytes of a page bitmap, built pixel by pixel in the page's
// own layout.
class PageImage {
  public:
    explicit PageImage(const SURFOBJ* like)
        : format_(like->iBitmapFormat), delta_(like->lDelta), cx_(like->sizlBitmap.cx),
          cy_(like->sizlBitmap.cy), bytes_(static_cast<const BYTE*>(like->pvBits),
                                           static_cast<const BYTE*>(like->pvBits) + like->cjBits) {}

    void Set24(LONG x, LONG y, Bgr c) {
        BYTE* p = &bytes_[static_cast<size_t>(y * delta_ + 3 * x)];
        p[0] = c.B;
        p[1] = c.G;
        p[2] = c.R;
    }
    void Set1(LONG x, LONG y, int bit) {
        BYTE& b = bytes_[static_cast<size_t>(y * delta_ + x / 8)];
        const BYTE mask = static_cast<BYTE>(0x80 >> (x % 8));
        b = static_cast<BYTE>(bit ? (b | mask) : (b & ~mask));
    }
    void Fill24(const RECTL& r, Bgr c) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            for (LONG x = r.left; x < r.right; ++x) {
                Set24(x, y, c);
            }
        }
    }
    void Fill1(const RECTL& r, int bit) {
        for (LONG y = r.top; y < r.bottom; ++y) {
            for (LONG x = r.left; x < r.right; ++x) {
                Set1(x, y, bit);
            }
        }
    }
    void Fill(BYTE b) { std::fill(bytes_.begin(), bytes_.end(), b); }
    const std::vector<BYTE>& Bytes() const { return bytes_; }
    ULONG Format() const { return format_; }
    LONG Delta() const { return delta_; }
    LONG Cx() const { return cx_; }
    LONG Cy() const { return cy_; }

  private:
    ULONG format_;
    LONG delta_;
    LONG cx_, cy_;
    std::vector<BYTE> bytes_;
};

// Compares a top-down page bitmap with what was expected, byte for byte;
// on a difference names the first differing pixel.
inline ::testing::AssertionResult SameBitmap(const char* field, const SURFOBJ* got,
                                             const PageImage& expected) {
    const BYTE* bits = static_cast<const BYTE*>(got->pvBits);
    if (got->cjBits != expected.Bytes().size()) {
        return ::testing::AssertionFailure()
               << field << ": size " << got->cjBits << ", expected " << expected.Bytes().size();
    }
    if (std::memcmp(bits, expected.Bytes().data(), got->cjBits) == 0) {
        return ::testing::AssertionSuccess();
    }
    size_t differing = 0;
    size_t first = 0;
    for (size_t i = 0; i < got->cjBits; ++i) {
        if (bits[i] != expected.Bytes()[i]) {
            if (differing++ == 0) {
                first = i;
            }
        }
    }
    const LONG y = static_cast<LONG>(first / static_cast<size_t>(expected.Delta()));
    const size_t inRow = first % static_cast<size_t>(expected.Delta());
    const size_t x = expected.Format() == BMF_24BPP ? inRow / 3 : inRow * 8;
    char got_[8], want[8];
    std::snprintf(got_, sizeof got_, "%02X", bits[first]);
    std::snprintf(want, sizeof want, "%02X", expected.Bytes()[first]);
    return ::testing::AssertionFailure()
           << field << ": " << differing << " bytes differ; first at byte " << first << " (row "
           << y << ", pixel " << x << (expected.Format() == BMF_1BPP ? "..+7" : "") << "): got "
           << got_ << ", expected " << want;
}

// The stable name of a table row, from its name field.
struct CaseName {
    template <class Row> std::string operator()(const ::testing::TestParamInfo<Row>& row) const {
        return row.param.name;
    }
};

// One enabled device record with its page bitmaps.
class CardPage {
  public:
    explicit CardPage(std::vector<BYTE> devmode = DefaultDevmode()) : devmode_(std::move(devmode)) {
        device_.Magic = engine::kEngineDeviceMagic;
        dhpdev_ = DrvEnablePDEV(AsDevmode(devmode_), nullptr, 0, nullptr, sizeof caps_,
                                reinterpret_cast<ULONG*>(&caps_), sizeof info_, &info_, Hdev(),
                                nullptr, nullptr);
        if (dhpdev_ == nullptr) {
            ADD_FAILURE() << "DrvEnablePDEV failed";
            return;
        }
        device_.Pdev = dhpdev_;
        DrvCompletePDEV(dhpdev_, Hdev());
    }
    ~CardPage() {
        if (colour_ != nullptr) {
            EngUnlockSurface(colour_);
        }
        if (dhpdev_ != nullptr) {
            DrvDisableSurface(dhpdev_);
            DrvDisablePDEV(dhpdev_);
        }
    }
    CardPage(const CardPage&) = delete;
    CardPage& operator=(const CardPage&) = delete;

    // DrvEnableSurface, the colour surface locked for the test to read.
    bool EnableSurface() {
        surface_ = DrvEnableSurface(dhpdev_);
        if (surface_ == nullptr) {
            return false;
        }
        colour_ = EngLockSurface(surface_);
        return colour_ != nullptr;
    }

    // Gives back the test's lock of ColourSurface, before the test disables
    // the surface itself.
    void ReleaseColourLock() {
        if (colour_ != nullptr) {
            EngUnlockSurface(colour_);
            colour_ = nullptr;
        }
    }

    // What the page flow does at the start of a page: both layers white,
    // the black layer active, the side set.
    void StartPage(DWORD side = 0) {
        std::memset(colour_->pvBits, 0xFF, colour_->cjBits);
        std::memset(Black()->pvBits, 0xFF, Black()->cjBits);
        Pdev()->BlackLayerActive = 1;
        Pdev()->Side = side;
    }

    // The side's resin choice; every other option keeps its value.
    void SetResin(DWORD side, bool always, bool textOnly, bool exceptPicture) {
        BlackOptions& o = Settings(Pdev())->BlackOptions[side];
        o.ResinNever = (!always && !textOnly && !exceptPicture) ? 1 : 0;
        o.ResinAlways = always ? 1 : 0;
        o.ResinTextOnly = textOnly ? 1 : 0;
        o.ResinExceptPicture = exceptPicture ? 1 : 0;
    }
    void SetComposite(DWORD side, DWORD detect, BYTE action) {
        BlackOptions& o = Settings(Pdev())->BlackOptions[side];
        o.CompositeDetect = detect;
        o.CompositeAction = action;
    }

    CardPdev* Pdev() const { return PdevOf(dhpdev_); }
    DHPDEV Dhpdev() const { return dhpdev_; }
    HDEV Hdev() { return engine::HdevOf(&device_); }
    HSURF Surface() const { return surface_; }
    SURFOBJ* Colour() const { return colour_; }
    SURFOBJ* Black() const { return Pdev()->BlackSurfObj; }
    const GDIINFO& Caps() const { return caps_; }

  private:
    std::vector<BYTE> devmode_;
    engine::EngineDevice device_{};
    GDIINFO caps_{};
    DEVINFO info_{};
    DHPDEV dhpdev_ = nullptr;
    HSURF surface_ = nullptr;
    SURFOBJ* colour_ = nullptr;
};

// A fixture with a started front page of the default card.
class CardPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(page_.Pdev(), nullptr);
        ASSERT_TRUE(page_.EnableSurface());
        page_.StartPage(0);
    }
    CardPage page_;
};

} // namespace zephra::test
