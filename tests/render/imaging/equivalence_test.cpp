// The fast pixel loops of the imaging code against plain, per-pixel rules
// on random and edge pages and settings: line packing in both head layouts
// and whole panels in both orientations, composite black analysis and
// colour matching against the model (model/reference.h) and the test codec
// (tests/support/run_length.h); the 180-degree turns and the error
// diffusion against plain versions kept here. Any difference in one byte
// is a failure.
#include "tests/render/imaging/imaging_fixture.h"
#include "tests/render/imaging/linear_start.h"
#include "tests/render/imaging/model/reference.h"
#include "tests/support/run_length.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>

namespace zephra::test {
namespace {

// ------------------------------------------------------------ references
// The level of a source value, as the tables of the record give it.
int ReferenceLevel(CardPdev* pdev, int kind, BYTE v) {
    const ImagingTables* t = pdev->Tables;
    if (kind == kPanelResin) {
        // Halving maps a byte to an index from 0 to 127, and bit 6 of the identity entry is then a
        // threshold at half scale: 0xFF gives 127 and so 1, while 127 gives 63 and so 0.
        return (t->Identity[v / 2] >> 6) & 1;
    }
    if (kind == kPanelDiffusion) {
        return t->Identity[v / 2] & 0x7F;
    }
    if (PrivatePart(pdev->Devmode)->GammaCurve != 0) {
        // The mask removes the 128 that a table on the shifted scale adds to its entries.
        return t->Curve[kind][v / 2] & 0x7F;
    }
    // Without a curve the level falls in a straight line as the source rises: 0 gives 127, 100
    // gives 77 and 255 gives 0.
    return 127 - v / 2;
}

// The level bits each KkkLevel keeps; any other value keeps all seven.
BYTE KeptLevelBits(DWORD kkkLevel) {
    struct Kept {
        DWORD Level;
        BYTE Bits;
    };
    // Level n keeps the top n of the seven bits: 4 keeps bits 3 to 6, 5 adds bit 2 and 6 adds bit
    // 1. Values outside the table, such as the 0 and 7 that RandomCase draws, reach the return of
    // 0x7F.
    static const Kept kept[] = {{4, 0x78}, {5, 0x7C}, {6, 0x7E}};
    for (const Kept& k : kept) {
        if (k.Level == kkkLevel) {
            return k.Bits;
        }
    }
    return 0x7F;
}

// One line as the model lays it out, into a line that may hold anything:
// only the kept planes that fit are written, each whole.
void ReferencePack(CardPdev* pdev, const BYTE* source, BYTE* line, int kind, int planes,
                   DWORD lineSize) {
    PrivateDevmode* s = PrivatePart(pdev->Devmode);
    const bool linear = (s->ModelFlags & kModelWideHead) != 0;
    const bool resin = kind == kPanelResin;
    const DWORD planeBytes = linear ? kLinearPlaneBytes : kInterleavedPlaneBytes;
    // Colour lines for the linear head have no plane for level bit 0, so their first plane carries
    // bit 1. Resin has a single plane made from bit 0 in both layouts.
    const int firstBit = resin || !linear ? 0 : 1;
    if (!linear && s->HeadPositionAdjust > 59) {
        s->HeadPositionAdjust = 59; // the job's record says so from here on
    }
    // After the limit above, the interleaved start lies between 612 and 671. The linear start
    // comes from LinearStart and leaves the adjustment in the record untouched here.
    const int start = linear ? LinearStart(pdev) : s->HeadPositionAdjust + 612;
    BYTE keep =
        resin ? 0x01 : static_cast<BYTE>(KeptLevelBits(s->KkkLevel) & (linear ? 0x7E : 0x7F));
    // The caller may pass -1 planes, which counts as none; the cast to DWORD below would otherwise
    // make it a huge number.
    int fit = std::max(planes, 0);
    if (static_cast<DWORD>(fit) * planeBytes > lineSize) {
        // The division rounds down, so a plane that would be cut off is left out whole: with
        // 84-byte planes and 300 bytes, three planes fit and the last 48 bytes stay untouched.
        fit = static_cast<int>(lineSize / planeBytes);
    }
    const unsigned span = fit >= 8 ? 0xFFu : ((1u << fit) - 1);
    // Both limits are joined in one mask. Three planes on a linear line allow bits 1 to 3 (0x0E);
    // KkkLevel 4 keeps 0x78, so just bit 3 remains.
    keep = static_cast<BYTE>(keep & (span << firstBit));
    std::vector<int> values;
    for (LONG i = 0; i < LinePixelCount(pdev); ++i) {
        values.push_back(ReferenceLevel(pdev, kind, source[i]));
    }
    const std::vector<BYTE> model = model::ModelLine(values, linear, resin, start, keep);
    for (int b = firstBit; b < 7; ++b) {
        if (keep & (1 << b)) {
            // The offset follows the bit number and not the count of planes written. A plane that
            // is not kept still occupies its place, so bit 3 on a linear line goes to byte 168
            // even when it is the sole plane copied.
            const size_t offset = static_cast<size_t>(b - firstBit) * planeBytes;
            std::memcpy(line + offset, model.data() + offset, planeBytes);
        }
    }
}

// A whole panel line by line from the page, as the producers are meant to
// read it.
std::vector<BYTE> ReferencePanel(TestSide& s, int kind) {
    CardPdev* pdev = s.Pdev();
    PrivateDevmode* p = s.S();
    const bool linear = (p->ModelFlags & kModelWideHead) != 0;
    const bool landscape = pdev->Devmode->dmOrientation == DMORIENT_LANDSCAPE;
    const bool resin = kind == kPanelResin;
    const DWORD planeBytes = linear ? 84 : 96;
    const int planes = resin ? 1 : (linear ? 6 : 7);
    // Full line sizes are 504 bytes for linear colour (6 x 84) and 672 for interleaved (7 x 96),
    // while resin takes one plane. At these sizes ReferencePack has room for each plane asked for.
    const DWORD lineSize = planeBytes * static_cast<DWORD>(planes);
    const LONG count = LinePixelCount(pdev);
    const LONG lines = landscape ? s.Width() : s.Height();
    std::vector<BYTE> out;
    for (LONG l = 0; l < lines; ++l) {
        std::vector<BYTE> source(static_cast<size_t>(std::max<LONG>(count, 1)));
        for (LONG i = 0; i < count; ++i) {
            const LONG x = landscape ? l : i;
            const LONG y = landscape ? s.Height() - 1 - i : l;
            const BYTE* px = s.Pixel(x, y);
            if (resin) {
                source[static_cast<size_t>(i)] = s.Resin(x, y) ? 0xFF : 0x00;
            } else if (kind == kPanelDiffusion) {
                // The weights add up to 100 and the XOR inverts the result, so white becomes 0 and
                // black 255, matching the resin case, where a set dot is 0xFF.
                source[static_cast<size_t>(i)] =
                    static_cast<BYTE>(((px[1] * 59 + px[2] * 30 + px[0] * 11) / 100) ^ 0xFF);
            } else {
                // The kind doubles as a byte offset into the pixel and as an index into the
                // curves, so curve 0, which is yellow's, is paired with byte 0, blue.
                source[static_cast<size_t>(i)] = px[kind];
            }
        }
        // Starts from zero, so planes dropped by KkkLevel appear as zero bytes in the expected
        // panel; in the packer test the same planes keep their garbage.
        std::vector<BYTE> line(lineSize, 0);
        ReferencePack(pdev, source.data(), line.data(), kind, planes, lineSize);
        if (p->KkkOn != 0) {
            // Each line is encoded by itself, so a run never continues from one line into the
            // next.
            line = RunLengthEncode(line);
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

void ReferenceTurnColour(std::vector<BYTE>& bits, LONG w, LONG h) {
    const LONG stride = BitmapStride(w, 24);
    // The copy is needed because source and target are the same page; in place, the second half of
    // the loop would read pixels already overwritten. Row padding is not visited and keeps its
    // bytes.
    const std::vector<BYTE> old = bits;
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            std::memcpy(&bits[static_cast<size_t>(y * stride + x * 3)],
                        &old[static_cast<size_t>((h - 1 - y) * stride + (w - 1 - x) * 3)], 3);
        }
    }
}

void ReferenceTurnBlack(std::vector<BYTE>& bits, LONG w, LONG h) {
    const LONG stride = BitmapStride(w, 1);
    const std::vector<BYTE> old = bits;
    auto bit = [&](LONG x, LONG y) {
        // The leftmost pixel of a byte is its highest bit, so x = 0 is read with a shift of 7 and
        // x = 7 with a shift of 0.
        return (old[static_cast<size_t>(y * stride + x / 8)] >> (7 - x % 8)) & 1;
    };
    for (LONG y = 0; y < h; ++y) {
        const LONG bytes = (w + 7) / 8;
        // Runs to the end of the last used byte, not just to the width. For a width of 10 that is
        // 16 bits: bits 10 to 15 become 1, while the two padding bytes that fill the row to 4 are
        // left alone.
        for (LONG x = 0; x < bytes * 8; ++x) {
            const int v = x < w ? bit(w - 1 - x, h - 1 - y) : 1; // white beyond the width
            BYTE& b = bits[static_cast<size_t>(y * stride + x / 8)];
            b = static_cast<BYTE>(v ? b | (0x80 >> (x % 8)) : b & ~(0x80 >> (x % 8)));
        }
    }
}

int Clamp255(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

// Floyd-Steinberg as the diffusion is made: serpentine (odd rows left to
// right), each share truncated toward zero, added and limited at once.
std::vector<BYTE> ReferenceDispersion(TestSide& s) {
    const LONG w = s.Width();
    const LONG h = s.Height();
    std::vector<std::vector<int>> lum(static_cast<size_t>(h), std::vector<int>(w));
    for (LONG y = 0; y < h; ++y) {
        for (LONG x = 0; x < w; ++x) {
            const BYTE* p = s.Pixel(x, y);
            lum[y][x] = (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100;
        }
    }
    std::vector<BYTE> out(s.Black().size());
    const LONG stride = s.BlackStride();
    for (LONG y = 0; y < h; ++y) {
        std::memset(&out[static_cast<size_t>(y * stride)], 0, static_cast<size_t>((w + 7) / 8));
        const int step = (y & 1) ? 1 : -1;
        // n counts the pixels done and x gives the place, so the edge tests below hold in both
        // directions: n + 1 < w means a pixel lies ahead, n > 0 that one lies behind.
        for (LONG n = 0, x = step > 0 ? 0 : w - 1; n < w; ++n, x += step) {
            const int v = lum[y][x];
            const int white = v > 128 ? 1 : 0;
            // The error is what the printed dot gets wrong. A value of 200 prints white and leaves
            // -55, shared as -24 ahead and -10, -17 and -3 in the row below; these add up to -54,
            // and the unit lost in truncation is not carried anywhere. A value of 128 still prints
            // black.
            const int e = v - 255 * white;
            if (white) {
                out[static_cast<size_t>(y * stride + x / 8)] |= static_cast<BYTE>(0x80 >> (x % 8));
            }
            if (n + 1 < w) {
                lum[y][x + step] = Clamp255(lum[y][x + step] + ((7 * e) / 16));
            }
            if (y + 1 < h) {
                if (n > 0) {
                    // In the row below, 3/16 goes to the pixel behind and 1/16 to the one ahead.
                    // Both follow the direction of travel, so they change sides on alternate rows.
                    lum[y + 1][x - step] = Clamp255(lum[y + 1][x - step] + ((3 * e) / 16));
                }
                lum[y + 1][x] = Clamp255(lum[y + 1][x] + (5 * e) / 16);
                if (n + 1 < w) {
                    lum[y + 1][x + step] = Clamp255(lum[y + 1][x + step] + (e / 16));
                }
            }
        }
    }
    return out;
}

// ------------------------------------------------------------ pages
void PaintRandom(TestSide& s, std::mt19937& rng) {
    // Flat areas, gradients and noise, so that runs and literals both occur.
    const int style = static_cast<int>(rng() % 3);
    for (LONG y = 0; y < s.Height(); ++y) {
        for (LONG x = 0; x < s.Width(); ++x) {
            BYTE r, g, b;
            if (style == 0) {
                r = static_cast<BYTE>(rng());
                g = static_cast<BYTE>(rng());
                b = static_cast<BYTE>(rng());
            } else if (style == 1) {
                r = static_cast<BYTE>(x * 3 + y);
                g = static_cast<BYTE>((y * 5) ^ (rng() & 3));
                b = static_cast<BYTE>((x / 7) * 40);
            } else {
                // Two out of three blocks of 9 x 5 pixels are one flat colour; the third kind has
                // random red, so runs end at changing places.
                const bool flat = (x / 9 + y / 5) % 3 != 0;
                r = flat ? 250 : static_cast<BYTE>(rng());
                g = flat ? 120 : static_cast<BYTE>(rng() % 7);
                b = flat ? 0 : 255;
            }
            s.SetPixel(x, y, r, g, b);
            s.SetResin(x, y, style == 0 ? (rng() & 1) != 0 : ((x + y / 3) % 4 == 0));
        }
    }
}

// One random setting of the record. Apply copies the settings into a TestSide, the page size goes
// to its constructor, and the name repeats them so that a failure message describes the case.
struct Case {
    std::string Name;
    LONG Width, Height;
    SHORT Orientation;
    bool Linear;
    BYTE Gamma;
    DWORD KkkLevel;
    DWORD KkkOn;
    BYTE Adjust;
    LONG Fpp;
};

Case RandomCase(std::mt19937& rng, int n) {
    // The small sizes lie on both sides of byte limits, where partly filled bytes occur.
    static const LONG sizes[] = {1, 2, 7, 8, 9, 15, 16, 17, 23, 33, 100, 596, 642, 700};
    Case c;
    c.Width = sizes[rng() % std::size(sizes)];
    c.Height = sizes[rng() % std::size(sizes)];
    c.Orientation = (rng() & 1) ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
    c.Linear = (rng() & 1) != 0;
    // Covers the straight line of gamma 0 and the built-in sets 1 and 2, so these cases need no
    // curve file.
    c.Gamma = static_cast<BYTE>(rng() % 3);
    static const DWORD levels[] = {0, 4, 5, 6, 7};
    c.KkkLevel = levels[rng() % std::size(levels)];
    c.KkkOn = rng() & 1;
    // Goes up to 100 so that many cases pass the limit of 59 that interleaved lines put on the
    // adjustment.
    c.Adjust = static_cast<BYTE>(rng() % 101);
    c.Fpp = static_cast<LONG>(rng() % 101);
    c.Name = "case " + std::to_string(n) + " " + std::to_string(c.Width) + "x" +
             std::to_string(c.Height) +
             (c.Orientation == DMORIENT_LANDSCAPE ? " landscape" : " portrait") +
             (c.Linear ? " linear" : " interleaved") + " gamma " + std::to_string(c.Gamma) +
             " level " + std::to_string(c.KkkLevel) + " kkk " + std::to_string(c.KkkOn) +
             " adjust " + std::to_string(c.Adjust) + " fpp " + std::to_string(c.Fpp);
    return c;
}

void Apply(TestSide& s, const Case& c) {
    PrivateDevmode* p = s.S();
    // Sets or clears the one flag and leaves the others in the byte as they were. Both tests call
    // this before StartDocument, so the tables are made with these settings in place.
    p->ModelFlags = static_cast<BYTE>(c.Linear ? p->ModelFlags | kModelWideHead
                                               : p->ModelFlags & ~kModelWideHead);
    p->GammaCurve = c.Gamma;
    p->KkkLevel = c.KkkLevel;
    p->KkkOn = c.KkkOn;
    p->HeadPositionAdjust = c.Adjust;
    s.Pdev()->Fpp = c.Fpp;
}

// ------------------------------------------------------------ tests
// The public packers on lines that hold garbage: planes that are not kept,
// or that do not fit, stay as they were.
TEST(FastPaths, PackedLinesMatchTheReference) {
    std::mt19937 rng(17);
    for (int n = 0; n < 600; ++n) {
        Case c = RandomCase(rng, n);
        const LONG dots =
            (rng() % 3 == 0) ? 596 : (rng() % 2 ? 642 : 1 + static_cast<LONG>(rng() % 672));
        // The dots of a line run along the width in portrait and along the height in landscape, so
        // the length goes to that side; the case's own width and height are not used here.
        TestSide side(c.Orientation == DMORIENT_LANDSCAPE ? 4 : dots,
                      c.Orientation == DMORIENT_LANDSCAPE ? dots : 4, c.Orientation);
        Apply(side, c);
        side.StartDocument();
        const int kind = static_cast<int>(rng() % kPanelKinds);
        // Gives -1 to 7, which covers no planes and a full interleaved colour line.
        const int planes = static_cast<int>(rng() % 9) - 1;
        const DWORD lineSize = static_cast<DWORD>(rng() % 800);
        std::vector<BYTE> source(static_cast<size_t>(dots));
        for (BYTE& v : source) {
            v = (rng() % 4 == 0) ? 0xFF : static_cast<BYTE>(rng());
        }
        // The eight bytes past lineSize hold the same garbage in both buffers, so a packer that
        // writes beyond its line makes the comparison fail.
        std::vector<BYTE> fast(lineSize + 8), ref(lineSize + 8);
        for (size_t i = 0; i < fast.size(); ++i) {
            fast[i] = ref[i] = static_cast<BYTE>(rng());
        }
        // The reference works on a record of its own because packing can write the limited
        // adjustment back. On a shared record the first of the two would hide a missing write in
        // the other.
        TestSide refSide(c.Orientation == DMORIENT_LANDSCAPE ? 4 : dots,
                         c.Orientation == DMORIENT_LANDSCAPE ? dots : 4, c.Orientation);
        Apply(refSide, c);
        refSide.StartDocument();
        if (c.Linear) {
            PackLineLinear(side.Pdev(), source.data(), fast.data(), kind, planes, lineSize);
        } else {
            PackLineInterleaved(side.Pdev(), source.data(), fast.data(), kind, planes, lineSize);
        }
        ReferencePack(refSide.Pdev(), source.data(), ref.data(), kind, planes, lineSize);
        EXPECT_EQ(fast, ref) << c.Name << " dots " << dots << " kind " << kind << " planes "
                             << planes << " lineSize " << lineSize;
        EXPECT_EQ(side.S()->HeadPositionAdjust, refSide.S()->HeadPositionAdjust) << c.Name;
    }
}

TEST(FastPaths, WholePanelsMatchTheReference) {
    std::mt19937 rng(29);
    for (int n = 0; n < 120; ++n) {
        const Case c = RandomCase(rng, n);
        TestSide fast(c.Width, c.Height, c.Orientation), ref(c.Width, c.Height, c.Orientation);
        for (TestSide* s : {&fast, &ref}) {
            Apply(*s, c);
        }
        // The page has its own generator, seeded by a single draw. The number of values used for
        // painting depends on the page, and this way it does not shift the cases that follow.
        std::mt19937 paint(rng());
        PaintRandom(fast, paint);
        ref.Colour() = fast.Colour();
        ref.Black() = fast.Black();
        fast.StartDocument();
        ref.StartDocument();
        for (int kind : {kPanelCyan, kPanelMagenta, kPanelYellow, kPanelResin, kPanelDiffusion}) {
            // The panel bytes are emptied for each kind, so what is read back belongs to this kind
            // alone.
            fast.ClearPanels();
            const BOOL ok = ProducePanelOfKind(fast.Pdev(), kind);
            ASSERT_TRUE(ok) << c.Name << " kind " << kind;
            const std::vector<BYTE> expected = ReferencePanel(ref, kind);
            const std::vector<BYTE> got = fast.PanelBytes();
            // The sizes are checked first because the loop below indexes both vectors up to the
            // produced size.
            ASSERT_EQ(got.size(), expected.size()) << c.Name << " kind " << kind;
            for (size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i], expected[i]) << c.Name << " kind " << kind << " byte " << i;
            }
        }
    }
}

TEST(FastPaths, TurnsBy180MatchTheReference) {
    std::mt19937 rng(41);
    for (int n = 0; n < 300; ++n) {
        const LONG w = 1 + static_cast<LONG>(rng() % 70);
        const LONG h = 1 + static_cast<LONG>(rng() % 9);
        TestSide s(w, h);
        // Fills the padding with noise as well, so comparing the whole buffer also shows writes
        // outside the pixels. Heights from 1 to 9 include odd ones, whose middle row is turned
        // within itself.
        for (BYTE& b : s.Colour()) {
            b = static_cast<BYTE>(rng());
        }
        for (BYTE& b : s.Black()) {
            b = static_cast<BYTE>(rng());
        }
        std::vector<BYTE> colour = s.Colour(), black = s.Black();
        RotateColour180(&s.Pdev()->ColourInfo, s.Colour().data());
        RotateBlack180(&s.Pdev()->BlackInfo.Header, s.Black().data());
        ReferenceTurnColour(colour, w, h);
        ReferenceTurnBlack(black, w, h);
        EXPECT_EQ(s.Colour(), colour) << w << "x" << h;
        EXPECT_EQ(s.Black(), black) << w << "x" << h;
    }
}

// Black text and marks over white, over one flat colour, over two, and in
// pictures, with neutral colours that are on the page or not, at windows
// from none to beyond the page.
TEST(FastPaths, CompositeAnalysisMatchesTheRule) {
    std::mt19937 rng(61);
    static const DWORD ratios[] = {0, 1, 2, 3, 5, 8, 20, 64, 0xFFFFFFFFu};
    for (int n = 0; n < 300; ++n) {
        const LONG w = 1 + static_cast<LONG>(rng() % 48);
        const LONG h = 1 + static_cast<LONG>(rng() % 40);
        TestSide fast(w, h), ref(w, h);
        const BYTE flat[][3] = {{255, 255, 255}, {250, 120, 0}, {0, 0, 255}, {10, 200, 30}};
        const unsigned style = static_cast<unsigned>(rng() % 4);
        for (LONG y = 0; y < h; ++y) {
            for (LONG x = 0; x < w; ++x) {
                // Style 0 uses white alone, and style n otherwise cycles through the first n + 1
                // colours in blocks of 7 x 5 pixels.
                const BYTE* c = flat[style == 0 ? 0 : ((x / 7 + y / 5) % (style + 1)) % 4];
                if (style == 3 && (x + y) % 9 == 0) {
                    fast.SetPixel(x, y, static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), 9);
                } else {
                    fast.SetPixel(x, y, c[0], c[1], c[2]);
                }
                if (rng() % 4 == 0 || (x / 3 + y) % 6 == 0) {
                    fast.SetPixel(x, y, 0, 0, 0);
                }
                fast.SetResin(x, y, rng() % 7 == 0);
            }
        }
        // The reference takes a copy of the finished page instead of being painted again, since
        // each draw advances the generator.
        ref.Colour() = fast.Colour();
        ref.Black() = fast.Black();
        const DWORD ratio = ratios[rng() % std::size(ratios)];
        // Read with red in the low byte, 0x0078FA is the page's 250, 120, 0 and 0xFF0000 its pure
        // blue. The last value has bits set above the three colour bytes.
        static const DWORD neutrals[] = {0xFFFFFF, 0x000000, 0x0078FA, 0xFF0000, 0x12345678};
        const DWORD neutral = neutrals[rng() % std::size(neutrals)];
        // Without memory for its counts the analysis scans each window.
        const bool scanning = n % 5 == 0;
        // On every fifth page the first allocation fails, and the result must still match the same
        // model: the way of counting may not change a byte.
        zephra::engine::FailNthAllocation(scanning ? 1 : 0);
        AnalyseCompositeBlack(fast.Colour().data(), &fast.Pdev()->ColourInfo, fast.Black().data(),
                              &fast.Pdev()->BlackInfo.Header, ratio, neutral);
        zephra::engine::FailNthAllocation(0);
        model::ModelAnalysis(ref.Colour(), ref.Black(), w, h, ratio, neutral);
        EXPECT_EQ(fast.Colour(), ref.Colour())
            << w << "x" << h << " ratio " << ratio << " neutral " << neutral << " style " << style
            << (scanning ? " scanning" : "");
        EXPECT_EQ(fast.Black(), ref.Black()) << w << "x" << h << " ratio " << ratio;
    }
}

// Pages whose colours repeat (so that results are looked up) and pages of
// noise (so that table slots change hands), under matrices from the
// default to the extremes.
TEST(FastPaths, ColourMatchingMatchesTheRule) {
    std::mt19937 rng(67);
    for (int n = 0; n < 200; ++n) {
        const LONG w = 1 + static_cast<LONG>(rng() % 90);
        const LONG h = 1 + static_cast<LONG>(rng() % 30);
        TestSide fast(w, h), ref(w, h);
        std::vector<std::array<BYTE, 3>> palette(1 + rng() % 40);
        for (auto& c : palette) {
            c = {static_cast<BYTE>(rng()), static_cast<BYTE>(rng()), static_cast<BYTE>(rng())};
        }
        const bool noise = rng() % 3 == 0;
        for (LONG y = 0; y < h; ++y) {
            for (LONG x = 0; x < w; ++x) {
                const auto& c = palette[rng() % palette.size()];
                if (noise) {
                    fast.SetPixel(x, y, static_cast<BYTE>(rng()), static_cast<BYTE>(rng()),
                                  static_cast<BYTE>(rng()));
                } else {
                    fast.SetPixel(x, y, c[0], c[1], c[2]);
                }
            }
        }
        ref.Colour() = fast.Colour();
        LONG m[9] = {-80, 0, 0, 144, 0, 0, 0, 112, 0};
        if (n % 4 != 0) {
            static const LONG scales[] = {200, 5000, 0x7FFFFFFF};
            const LONG scale = scales[rng() % std::size(scales)];
            for (LONG& v : m) {
                // The sum is done in 64 bits because twice the largest scale does not fit in a
                // LONG. A scale of 200 gives rng() % 401 - 200, so -200 to 200, and the largest
                // scale gives values down to -0x7FFFFFFF.
                v = static_cast<LONG>(static_cast<long long>(rng() % (2ull * scale + 1)) - scale);
            }
        }
        ApplyColourMatrix(m, &fast.Pdev()->ColourInfo, fast.Colour().data());
        for (LONG y = 0; y < h; ++y) {
            for (LONG x = 0; x < w; ++x) {
                // The model changes pixels in place and skips the padding, so the comparison below
                // also requires the fast pass to leave the padding alone.
                model::ModelMatchPixel(m, ref.Pixel(x, y));
            }
        }
        ASSERT_EQ(fast.Colour(), ref.Colour()) << "page " << n << " " << w << "x" << h;
    }
}

TEST(FastPaths, DispersionMatchesTheReference) {
    std::mt19937 rng(53);
    for (int n = 0; n < 300; ++n) {
        const LONG w = 1 + static_cast<LONG>(rng() % 60);
        const LONG h = 1 + static_cast<LONG>(rng() % 12);
        TestSide s(w, h);
        if (n % 3 == 0) {
            // White paper with specks of any grey: runs of pure white
            // between errors that die out.
            for (LONG y = 0; y < h; ++y) {
                for (LONG x = 0; x < w; ++x) {
                    const BYTE v = rng() % 9 == 0 ? static_cast<BYTE>(rng()) : 0xFF;
                    s.SetPixel(x, y, v, v, v);
                }
            }
        } else {
            PaintRandom(s, rng);
        }
        for (BYTE& b : s.Black()) {
            b = static_cast<BYTE>(rng()); // overwritten, padding left alone
        }
        // Must be computed before the conversion, while the black plane is still noise; the
        // reference reads the colours and takes just the size and stride from the black plane.
        std::vector<BYTE> expected = ReferenceDispersion(s);
        // The conversion writes only each row's bytes; the padding stays.
        const LONG stride = s.BlackStride();
        for (LONG y = 0; y < h; ++y) {
            // A width of 10 uses 2 of the 4 bytes in a row, so bytes 2 and 3 are copied from the
            // page into the expected result.
            for (LONG i = (w + 7) / 8; i < stride; ++i) {
                expected[static_cast<size_t>(y * stride + i)] =
                    s.Black()[static_cast<size_t>(y * stride + i)];
            }
        }
        ASSERT_TRUE(ConvertDispersion(&s.Pdev()->ColourInfo, s.Colour().data(),
                                      &s.Pdev()->BlackInfo.Header, s.Black().data()));
        EXPECT_EQ(s.Black(), expected) << w << "x" << h;
    }
}

} // namespace
} // namespace zephra::test
