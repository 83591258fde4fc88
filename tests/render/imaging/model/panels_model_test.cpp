// Whole panels of every kind compared byte for byte with the model of the
// head layouts: the linear head with other Fpp and adjustment values and
// the 596-dot lines of the white-border form, the interleaved head with an
// adjustment that drops pixels or is above its limit, KkkLevel on every
// level panel, and compressed lines against the code followed step by step.
#include "tests/render/imaging/imaging_fixture.h"
#include "tests/render/imaging/model/reference.h"
#include "tests/support/run_length.h"

#include <gtest/gtest.h>

#include <random>

namespace zephra::test {
namespace {

using model::ModelCurveTable;
using model::ModelLine;

struct PanelRow {
    const char* Name;
    bool Linear;
    bool Landscape;
    LONG Dots; // the card's short side, pixels per line
    LONG Fpp;
    BYTE Adjust;
    DWORD KkkLevel;
    DWORD KkkOn;
    BYTE Gamma;
    // Worked out by hand for each row. The head position of pixel 0: on the
    // linear head 64 - (Fpp + adjustment - 50) + 1, that sum held to 36..64
    // (for 596 dots 88 - ... + 1, held to 13..87); on the interleaved head
    // 612 + the adjustment, held to 59 at most. And the level bits KkkLevel
    // keeps: 4 the top four (0x78), 5 the top five (0x7C), 6 the top six
    // (0x7E), anything else all seven.
    int First;
    int Keep;
};

std::array<BYTE, 128> BuiltinModelTable(BYTE gamma, int colour) {
    const CurveColour& c = kBuiltinCurveSets[gamma - 1].Colour[colour];
    return ModelCurveTable(gamma, c.Count, c.Lines, std::array<BYTE, 128>{});
}

// The level (or resin bit) of one pixel of the page for a panel kind.
int ModelValue(TestSide& s, LONG x, LONG y, int kind, BYTE gamma) {
    const BYTE* p = s.Pixel(x, y);
    if (kind == kPanelResin) {
        return s.Resin(x, y) ? 1 : 0;
    }
    if (kind == kPanelDiffusion) {
        const int v = ((p[1] * 59 + p[2] * 30 + p[0] * 11) / 100) ^ 0xFF;
        return v / 2; // through the identity table, with or without a curve
    }
    if (gamma == 0) {
        return 127 - p[kind] / 2;
    }
    return BuiltinModelTable(gamma, kind)[p[kind] / 2] & 0x7F;
}

std::vector<BYTE> ModelPanel(TestSide& s, const PanelRow& row, int kind) {
    const bool resin = kind == kPanelResin;
    const LONG lines = row.Landscape ? s.Width() : s.Height();
    std::vector<BYTE> out;
    for (LONG l = 0; l < lines; ++l) {
        std::vector<int> values;
        for (LONG i = 0; i < row.Dots; ++i) {
            const LONG x = row.Landscape ? l : i;
            const LONG y = row.Landscape ? s.Height() - 1 - i : l;
            values.push_back(ModelValue(s, x, y, kind, row.Gamma));
        }
        auto line = ModelLine(values, row.Linear, resin, row.First, row.Keep);
        if (row.KkkOn != 0) {
            line = RunLengthEncode(line);
        }
        out.insert(out.end(), line.begin(), line.end());
    }
    return out;
}

void Paint(TestSide& s, unsigned seed) {
    std::mt19937 rng(seed);
    for (LONG y = 0; y < s.Height(); ++y) {
        for (LONG x = 0; x < s.Width(); ++x) {
            // Plain stretches (runs for the code) between noisy ones.
            const bool plain = ((x + y) / 37) % 2 == 0;
            const BYTE r = plain ? 255 : static_cast<BYTE>(rng());
            s.SetPixel(x, y, r, plain ? 0 : static_cast<BYTE>(rng()),
                       plain ? 128 : static_cast<BYTE>(rng()));
            s.SetResin(x, y, plain ? (x % 50 < 20) : rng() % 3 == 0);
        }
    }
}

TEST(ModelPanels, EveryKindAgainstTheModel) {
    const PanelRow rows[] = {
        {"linear-portrait-596-neutral", true, false, 596, 50, 50, 0, 0, 2, 39, 0x7F},
        {"linear-landscape-596-low-clamped", true, true, 596, 30, 20, 0, 0, 1, 76, 0x7F},
        {"linear-portrait-596-high-end", true, false, 596, 100, 37, 6, 0, 2, 2, 0x7E},
        {"linear-landscape-642-fpp-55-adjust-47", true, true, 642, 55, 47, 5, 0, 0, 13, 0x7C},
        {"linear-portrait-642-kkk-4-compressed", true, false, 642, 50, 50, 4, 1, 2, 15, 0x78},
        {"linear-landscape-596-compressed", true, true, 596, 61, 44, 6, 1, 1, 34, 0x7E},
        {"interleaved-portrait-596-starts-at-612", false, false, 596, 50, 50, 0, 0, 2, 662, 0x7F},
        {"interleaved-landscape-642-drops-below-0", false, true, 642, 50, 5, 0, 0, 1, 617, 0x7F},
        {"interleaved-portrait-642-adjust-200-is-59", false, false, 642, 50, 200, 4, 0, 2, 671,
         0x78},
        {"interleaved-landscape-642-kkk-5-compressed", false, true, 642, 50, 50, 5, 1, 0, 662,
         0x7C},
        {"interleaved-portrait-596-kkk-6-compressed", false, false, 596, 50, 33, 6, 1, 1, 645,
         0x7E},
    };
    const int kinds[] = {kPanelCyan, kPanelMagenta, kPanelYellow, kPanelResin, kPanelDiffusion};
    for (const PanelRow& row : rows) {
        // Landscape pages wide enough for whole blocks of columns and a rest.
        const LONG w = row.Landscape ? 37 : row.Dots;
        const LONG h = row.Landscape ? row.Dots : 5;
        TestSide s(w, h, row.Landscape ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT);
        PrivateDevmode* p = s.S();
        p->ModelFlags = static_cast<BYTE>(row.Linear ? p->ModelFlags | kModelWideHead
                                                     : p->ModelFlags & ~kModelWideHead);
        p->GammaCurve = row.Gamma;
        p->KkkLevel = row.KkkLevel;
        p->KkkOn = row.KkkOn;
        p->HeadPositionAdjust = row.Adjust;
        s.Pdev()->Fpp = row.Fpp;
        Paint(s, static_cast<unsigned>(row.Dots + row.Adjust));
        s.StartDocument();
        for (int kind : kinds) {
            s.ClearPanels();
            BOOL ok = FALSE;
            if (kind <= kPanelCyan) {
                ok = ProduceColourPanel(s.Pdev(), kind);
            } else if (kind == kPanelResin) {
                ok = ProduceResinPanel(s.Pdev());
            } else {
                ok = ProduceDiffusionBlackPanel(s.Pdev());
            }
            ASSERT_TRUE(ok) << row.Name << " kind " << kind;
            const auto expected = ModelPanel(s, row, kind);
            const auto got = s.PanelBytes();
            ASSERT_EQ(got.size(), expected.size()) << row.Name << " kind " << kind;
            for (size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i], expected[i])
                    << row.Name << " kind " << kind << ": byte " << i << " of " << got.size();
            }
            const PanelSet& set = s.Pdev()->Panels;
            const DWORD counted = kind == kPanelYellow    ? set.YellowBytes
                                  : kind == kPanelMagenta ? set.MagentaBytes
                                  : kind == kPanelCyan    ? set.CyanBytes
                                                          : set.BlackBytes;
            EXPECT_EQ(counted, got.size()) << row.Name << " kind " << kind;
        }
        if (!row.Linear) {
            EXPECT_EQ(p->HeadPositionAdjust, row.Adjust > 59 ? 59 : row.Adjust) << row.Name;
        }
    }
}

// The code against the block format on the lengths where blocks change
// (runs of 2, 3, 128 to 131, 258 to 260, literals of 127 to 129 next to
// runs) and on random lines of runs and literals over small alphabets;
// nothing is written past the code.
TEST(ModelCompressLine, AgainstTheBlockFormat) {
    std::vector<std::vector<BYTE>> inputs;
    for (size_t run : {1u, 2u, 3u, 4u, 128u, 129u, 130u, 131u, 132u, 258u, 259u, 260u, 387u}) {
        for (size_t lit : {0u, 1u, 2u, 127u, 128u, 129u, 256u, 257u}) {
            std::vector<BYTE> v;
            for (size_t i = 0; i < lit; ++i) {
                v.push_back(static_cast<BYTE>(i % 2 == 0 ? 0x11 : 0x22 + i % 7));
            }
            v.insert(v.end(), run, 0x33);
            for (size_t i = 0; i < lit; ++i) {
                v.push_back(static_cast<BYTE>(0x40 + i % 3));
            }
            v.insert(v.end(), run, 0x44);
            inputs.push_back(v);
        }
    }
    std::mt19937 rng(5);
    for (int n = 0; n < 3000; ++n) {
        std::vector<BYTE> v(rng() % 700);
        const unsigned alphabet = static_cast<unsigned>(1 + rng() % 5);
        for (size_t i = 0; i < v.size();) {
            const BYTE b = static_cast<BYTE>(rng() % alphabet * 0x55);
            const unsigned kind = static_cast<unsigned>(rng() % 4);
            size_t run = kind == 0 ? rng() % 300 : (kind == 1 ? 1 + rng() % 4 : 1);
            for (; run > 0 && i < v.size(); --run) {
                v[i++] = b;
            }
        }
        inputs.push_back(v);
    }
    for (size_t n = 0; n < inputs.size(); ++n) {
        const auto& in = inputs[n];
        const DWORD bound = CompressBound(static_cast<DWORD>(in.size()));
        std::vector<BYTE> out(bound + 16, 0xEE);
        const DWORD length = CompressLine(in.data(), static_cast<DWORD>(in.size()), out.data());
        ASSERT_LE(length, bound) << "input " << n;
        for (size_t i = length; i < out.size(); ++i) {
            ASSERT_EQ(out[i], 0xEE) << "input " << n << ": written past its code at " << i;
        }
        out.resize(length);
        ASSERT_EQ(out, RunLengthEncode(in)) << "input " << n << " of length " << in.size();
    }
}

} // namespace
} // namespace zephra::test
