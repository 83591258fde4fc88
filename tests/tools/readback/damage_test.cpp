// Damaged streams: every truncation and every single-bit flip of small but
// complete streams. The reader must never crash or read outside the bytes
// (the sanitizer build runs these too), must notice every truncation that
// does not fall on a card boundary, and must notice every flip of a framing
// byte.
#include "stream_builder.h"
#include "tools/readback/image.h"
#include "tools/readback/report.h"
#include "tools/readback/stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <random>

namespace zephra::test {
namespace {

using inspect::InspectStream;
using inspect::StreamReport;

// The command names of the printer language; a flipped name that lands on
// another of them may go unnoticed.
const char* const kNames[] = {"NOC", "BBB", "VER", "LAN", "KEE", "MGV", "MAG", "SSP", "CCC", "HFD",
                              "SLW", "FBF", "DPX", "BAC", "PAG", "IMF", "CLR", "XCO", "YCO", "WID",
                              "HGT", "OVR", "NNN", "USF", "TRO", "HOL", "PCT", "NCT", "PAT", "HPH",
                              "DDD", "SOI", "EOI", "CPW", "KPW", "OPW", "KKK", "LLL", "LBL", "SZR",
                              "SZG", "SZB", "SZK", "COE", "MPC", "BPI", "PAR", "LRC"};

bool IsCommandName(const uint8_t* p) {
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [p](const char* n) { return std::memcmp(p, n, 3) == 0; });
}

// A flip inside a command name that makes another known name, in a header
// byte range: for those only the absence of a crash is required.
bool FlipMakesAnotherName(const std::vector<uint8_t>& bytes, size_t at) {
    for (size_t start = at >= 3 ? at - 3 : 0; start <= at && start < bytes.size(); ++start) {
        if (bytes[start] == ',' && at > start && at <= start + 3 && start + 4 <= bytes.size() &&
            IsCommandName(&bytes[start + 1])) {
            return true;
        }
    }
    return false;
}

std::vector<BlockSpec> Blocks(Layout layout, size_t lines) {
    std::vector<uint8_t> levels(12);
    for (size_t i = 0; i < levels.size(); ++i) {
        levels[i] = static_cast<uint8_t>(i * 10);
    }
    return {Uniform(0, lines, PackLine(layout, false, levels)),
            Uniform(1, lines, PackLine(layout, false, std::vector<uint8_t>(12, 127))),
            Uniform(2, lines, PackLine(layout, false, std::vector<uint8_t>(12, 3))),
            Uniform(3, lines, PackLine(layout, true, levels))};
}

// A two-sided card and a one-sided card, compressed, linear head, with a
// magnetic track on the first front.
StreamBuilder TwoCards() {
    StreamBuilder b;
    b.StartWord(true);
    auto front = DefaultCommands(3, 12, true, true);
    front[7] = ",DPXON";
    front.insert(front.begin() + 8, ",BACCKO");
    front.insert(front.begin() + 5, ",MAG1,12345");
    b.Side(front, Blocks(Layout::Linear, 3), true);
    auto back = DefaultCommands(3, 12, true, true);
    back.erase(back.begin() + 4); // no magnetic commands on the back
    back[6] = ",DPXON";
    back[7] = ",PAG2";
    b.Side(back, Blocks(Layout::Linear, 3), true);
    b.EndCard();
    b.Side(DefaultCommands(3, 12, true, true), Blocks(Layout::Linear, 3), true);
    b.EndCard();
    return b;
}

std::string Faults(const StreamReport& r) {
    std::string all;
    for (const auto& f : r.Faults) {
        all += "  at " + std::to_string(f.Offset) + ": " + f.Message + "\n";
    }
    return all;
}

TEST(InspectDamage, TheBuiltStreamsAreClean) {
    StreamBuilder b = TwoCards();
    StreamReport r = InspectStream(b.Bytes());
    ASSERT_TRUE(r.Ok()) << Faults(r);
    ASSERT_EQ(r.Cards.size(), 2u);
    EXPECT_EQ(r.Cards[0].Sides.size(), 2u);
    EXPECT_EQ(r.Cards[0].Sides[0].Head.Tracks.size(), 1u);
}

TEST(InspectDamage, EveryTruncationIsNoticedUnlessACardEndsThere) {
    StreamBuilder b = TwoCards();
    const std::vector<uint8_t>& full = b.Bytes();
    const auto& ends = b.CardEnds();
    size_t checked = 0;
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        StreamReport r = InspectStream(cut);
        const bool boundary = std::find(ends.begin(), ends.end(), n) != ends.end();
        if (boundary) {
            EXPECT_TRUE(r.Ok()) << "cut at " << n << "\n" << Faults(r);
            EXPECT_EQ(r.Cards.size(),
                      static_cast<size_t>(std::find(ends.begin(), ends.end(), n) - ends.begin()))
                << "cut at " << n;
        } else {
            EXPECT_FALSE(r.Ok()) << "cut at " << n << " went unnoticed";
            for (const auto& f : r.Faults) {
                EXPECT_LE(f.Offset, n) << "cut at " << n << ": " << f.Message;
            }
        }
        if (n % 4 == 0) {
            // The text and JSON forms must stand any report.
            (void)inspect::FormatText(r);
            (void)inspect::ToJson(r).dump();
        }
        ++checked;
    }
    EXPECT_EQ(checked, full.size());
}

TEST(InspectDamage, EveryFlipOfAFramingByteIsNoticed) {
    StreamBuilder b = TwoCards();
    const std::vector<uint8_t>& full = b.Bytes();
    size_t framingFlips = 0;
    for (size_t at = 0; at < full.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::vector<uint8_t> bytes = full;
            bytes[at] = static_cast<uint8_t>(bytes[at] ^ (1u << bit));
            StreamReport r = InspectStream(bytes);
            if (bit == 0 && at % 4 == 0) {
                // The text and JSON forms must stand any report.
                (void)inspect::FormatText(r);
                (void)inspect::ToJson(r).dump();
            }
            if (!b.Framing()[at] || FlipMakesAnotherName(bytes, at)) {
                continue; // data bytes carry no check: only the absence of a crash counts
            }
            ++framingFlips;
            EXPECT_FALSE(r.Ok()) << "flip of bit " << bit << " at " << at << " (byte "
                                 << static_cast<int>(full[at]) << ") went unnoticed";
        }
    }
    EXPECT_GT(framingFlips, 1000u);
}

// Flips of the panel bytes of a compressed stream change the line
// structure often enough; whatever they do, the reader keeps to the bytes
// and reports any fault inside the stream.
TEST(InspectDamage, FlipsAndCutsOfAnUncompressedStreamStayInBounds) {
    StreamBuilder b;
    b.StartWord(true);
    b.Side(DefaultCommands(2, 12, false, false), Blocks(Layout::Interleaved, 2), false);
    b.EndCard();
    const std::vector<uint8_t>& full = b.Bytes();
    for (size_t at = 0; at < full.size(); at += 7) {
        std::vector<uint8_t> bytes = full;
        bytes[at] ^= 0xFF;
        StreamReport r = InspectStream(bytes);
        for (const auto& f : r.Faults) {
            EXPECT_LE(f.Offset, bytes.size()) << f.Message;
        }
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(at));
        StreamReport rc = InspectStream(cut);
        EXPECT_EQ(rc.Ok(), at == 4) << "cut at " << at;
    }
}

// Several changes at once (flips, inserted and deleted bytes), with the
// pictures drawn from whatever the reader made of the result: the reader
// and the picture code must keep to the bytes of any stream.
TEST(InspectDamage, RandomDamageIsReadAndDrawnInBounds) {
    const std::vector<uint8_t> full = TwoCards().Bytes();
    std::mt19937 random(20261222);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = full;
        const int changes = 1 + static_cast<int>(random() % 8);
        for (int c = 0; c < changes && !bytes.empty(); ++c) {
            const size_t at = random() % bytes.size();
            switch (random() % 3) {
            case 0:
                bytes[at] = static_cast<uint8_t>(random());
                break;
            case 1:
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             static_cast<uint8_t>(random()));
                break;
            default:
                bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            }
        }
        StreamReport r = InspectStream(bytes);
        for (const auto& f : r.Faults) {
            ASSERT_LE(f.Offset, bytes.size()) << "round " << round << ": " << f.Message;
        }
        for (const auto& card : r.Cards) {
            for (const auto& side : card.Sides) {
                std::string why;
                inspect::Image image;
                (void)inspect::RenderSidePreview(bytes, side, &image, &why);
                for (const auto& panel : side.Panels) {
                    (void)inspect::RenderPanel(bytes, side, panel, &image, &why);
                }
            }
        }
    }
}

} // namespace
} // namespace zephra::test
