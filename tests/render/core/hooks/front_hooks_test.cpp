// The hooks as an application reaches them: through the drawing front, with
// real glyphs, brushes and translations, on the installed rendering module.
#include "tests/render/core/hooks/front_page.h"

#include <set>
#include <utility>

namespace zephra::test {
namespace {

using Pixels = std::set<std::pair<LONG, LONG>>;

// The pixels of the colour page that carry ink.
Pixels InkOf(const SURFOBJ* colour) {
    Pixels ink;
    for (LONG y = 0; y < colour->sizlBitmap.cy; ++y) {
        const BYTE* row = static_cast<const BYTE*>(colour->pvScan0) + y * colour->lDelta;
        for (LONG x = 0; x < colour->sizlBitmap.cx; ++x) {
            if (row[3 * x] != 0xFF || row[3 * x + 1] != 0xFF || row[3 * x + 2] != 0xFF) {
                ink.insert({x, y});
            }
        }
    }
    return ink;
}

// The pixels of the resin layer that print resin black.
Pixels ResinOf(const SURFOBJ* black) {
    Pixels resin;
    for (LONG y = 0; y < black->sizlBitmap.cy; ++y) {
        const BYTE* row = static_cast<const BYTE*>(black->pvScan0) + y * black->lDelta;
        for (LONG x = 0; x < black->sizlBitmap.cx; ++x) {
            if (((row[x / 8] >> (7 - x % 8)) & 1) == 0) {
                resin.insert({x, y});
            }
        }
    }
    return resin;
}

std::string Describe(const Pixels& got, const Pixels& want) {
    size_t missing = 0, extra = 0;
    for (const auto& p : want) {
        missing += got.count(p) == 0;
    }
    for (const auto& p : got) {
        extra += want.count(p) == 0;
    }
    return std::to_string(got.size()) + " pixels, expected " + std::to_string(want.size()) + " (" +
           std::to_string(missing) + " missing, " + std::to_string(extra) + " extra)";
}

void UseResinAlways(CardPdev* pdev) {
    BlackOptions& o = Settings(pdev)->BlackOptions[0];
    o.ResinNever = 0;
    o.ResinAlways = 1;
    o.ResinTextOnly = 0;
    o.ResinExceptPicture = 0;
}

TEST(FrontHooks, BlackTextIsResinAndTheSameTextInGreyIsColourClearingResin) {
    FrontPage page;
    ASSERT_TRUE(page.Started());
    UseResinAlways(page.Pdev());
    front::DeviceContext& dc = page.Dc();

    // Black: the glyphs go to the resin layer alone.
    ASSERT_TRUE(dc.Text(120, 200, "Jane Doe", "DejaVu Sans", 60, 0x000000));
    const Pixels glyphs = ResinOf(page.Pdev()->BlackSurfObj);
    ASSERT_FALSE(glyphs.empty());
    EXPECT_TRUE(AllWhite(dc.Surface())) << "ColourSurface has ink";

    // A new page: resin under the text's place, then the text in grey. The
    // grey glyphs are the same pixels, in colour, and the resin under them
    // is gone.
    ASSERT_TRUE(dc.StartPage());
    const RECTL under = {100, 180, 500, 300};
    ASSERT_TRUE(dc.FillRect(under, 0x000000));
    Pixels rect;
    for (LONG y = under.top; y < under.bottom; ++y) {
        for (LONG x = under.left; x < under.right; ++x) {
            rect.insert({x, y});
        }
    }
    EXPECT_EQ(ResinOf(page.Pdev()->BlackSurfObj), rect) << "the black rectangle is resin";
    ASSERT_TRUE(dc.Text(120, 200, "Jane Doe", "DejaVu Sans", 60, 0x404040));
    const Pixels ink = InkOf(dc.Surface());
    EXPECT_EQ(ink, glyphs) << "ColourSurface: " << Describe(ink, glyphs);
    Pixels left;
    for (const auto& p : rect) {
        if (glyphs.count(p) == 0) {
            left.insert(p);
        }
    }
    const Pixels resin = ResinOf(page.Pdev()->BlackSurfObj);
    EXPECT_EQ(resin, left) << "BlackSurface: " << Describe(resin, left);
}

TEST(FrontHooks, BarcodeImageIsResinAndPhotoIsColour) {
    FrontPage page;
    ASSERT_TRUE(page.Started());
    front::DeviceContext& dc = page.Dc();

    // A 1-bit image whose index 1 is black, as a BMP file loads.
    front::Image barcode = front::Image::Make(90, 30, BMF_1BPP);
    barcode.Palette = {0xFFFFFF, 0x000000};
    Pixels bars;
    for (LONG y = 0; y < 30; ++y) {
        for (LONG x = 0; x < 90; ++x) {
            if ((x / 3) % 3 != 0) {
                barcode.Row(y)[x / 8] =
                    static_cast<uint8_t>(barcode.Row(y)[x / 8] | (0x80 >> (x % 8)));
                bars.insert({600 + x, 400 + y});
            }
        }
    }
    front::Image photo = front::Image::Make(50, 40, BMF_24BPP);
    for (LONG y = 0; y < 40; ++y) {
        for (LONG x = 0; x < 50; ++x) {
            photo.Row(y)[3 * x] = static_cast<uint8_t>(x * 5);
            photo.Row(y)[3 * x + 1] = static_cast<uint8_t>(y * 6);
            photo.Row(y)[3 * x + 2] = 90;
        }
    }
    ASSERT_TRUE(dc.DrawImage(600, 400, barcode));
    ASSERT_TRUE(dc.DrawImage(100, 100, photo));

    const Pixels resin = ResinOf(page.Pdev()->BlackSurfObj);
    EXPECT_EQ(resin, bars) << "BlackSurface: " << Describe(resin, bars);
    Pixels picture;
    for (LONG y = 100; y < 140; ++y) {
        for (LONG x = 100; x < 150; ++x) {
            picture.insert({x, y});
        }
    }
    const Pixels ink = InkOf(dc.Surface());
    EXPECT_EQ(ink, picture) << "ColourSurface: " << Describe(ink, picture);
}

} // namespace
} // namespace zephra::test
