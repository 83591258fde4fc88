// Curve tables against the model of their lines: random line sets with
// short, long, empty and negative lines and slopes whose product wraps, and
// a file section whose 48 keys come in another order, with signs, trailing
// text and counts out of range, read end to end through the file module.
#include "tests/render/imaging/imaging_fixture.h"
#include "tests/render/imaging/model/reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>

namespace zephra::test {
namespace {

using model::ModelCurveTable;

// The first test builds curve tables straight from random lines and compares them with the
// model's. The second writes lines into a section of an in-memory data file, lets the start of a
// document read it through the file module, and checks both the parsed lines and the tables made
// from them. The in-memory files are shared static state, so that test clears them before and
// after its run.
TEST(ModelCurveTable, RandomLinesAgainstTheModel) {
    std::mt19937 rng(17);
    for (int n = 0; n < 400; ++n) {
        CurveLine lines[5];
        for (CurveLine& l : lines) {
            const auto k = static_cast<unsigned>(rng() % 6);
            // Lengths are -4 to 0 in one case of six and 0 to 59 otherwise, so five lines can ask
            // for up to 295 points where the table has 128 entries. With k at 1 the slope can be
            // any 32-bit value, which makes its product wrap.
            l.NumPoints = k == 0 ? -static_cast<LONG>(rng() % 5) : static_cast<LONG>(rng() % 60);
            l.M = k == 1 ? static_cast<LONG>(rng()) : static_cast<LONG>(rng() % 3000000) - 1000000;
            l.C = static_cast<LONG>(rng() % 4000) - 2000;
        }
        const DWORD selector = n % 3 == 0 ? 1 : 3 + static_cast<DWORD>(rng() % 5);
        const LONG count = static_cast<LONG>(rng() % 7) - 1;
        // The table starts with random bytes that the model is given too, so an entry the routine
        // should leave alone is checked as well as those it writes.
        std::array<BYTE, 128> before{};
        for (BYTE& b : before) {
            b = static_cast<BYTE>(rng());
        }
        BYTE table[128];
        std::memcpy(table, before.data(), 128);
        BuildCurveTable(selector, count, lines, table);
        const auto expected = ModelCurveTable(selector, std::min<LONG>(count, 5), lines, before);
        for (int i = 0; i < 128; ++i) {
            ASSERT_EQ(table[i], expected[static_cast<size_t>(i)])
                << "set " << n << " selector " << selector << " count " << count << " index " << i;
        }
    }
}

constexpr const WCHAR* kFile = u"C:\\model\\zephraq7.ini";

TEST(ModelCurveFile, ShuffledKeysEndToEnd) {
    const char* colours[] = {"Yellow", "Magenta", "Cyan"};
    const char* ordinals[] = {"First", "Second", "Third", "Fourth", "Fifth"};
    // What the section holds: yellow with 7 lines (5 used), magenta with a
    // negative count (none), cyan with 3.
    const LONG counts[] = {7, -2, 3};
    std::mt19937 rng(23);
    CurveSet expected{};
    std::vector<std::string> lines;
    for (int c = 0; c < 3; ++c) {
        lines.push_back(std::string("NumberOf") + colours[c] +
                        "Lines=" + std::to_string(counts[c]));
        // Only the upper end is limited: 7 is expected as 5, while -2 is expected to be kept as
        // -2.
        expected.Colour[c].Count = std::min<LONG>(counts[c], 5);
        // All five lines are written and later checked for each colour, whatever its count, so
        // reading the keys must not stop at the count.
        for (int l = 0; l < 5; ++l) {
            CurveLine& line = expected.Colour[c].Lines[l];
            line.NumPoints = 10 + static_cast<LONG>(rng() % 20);
            line.M = static_cast<LONG>(rng() % 2000000) - 500000;
            line.C = static_cast<LONG>(rng() % 2000) - 1000;
            const std::string stem = std::string(ordinals[l]) + colours[c];
            // Signs, spaces and trailing text as a hand-edited file has them.
            lines.push_back(stem + "NumPoints = +" + std::to_string(line.NumPoints) + " points");
            lines.push_back(stem + "M=" + std::to_string(line.M) + "x");
            lines.push_back(" " + stem + "C=\t" + std::to_string(line.C));
        }
    }
    std::shuffle(lines.begin(), lines.end(), rng);
    std::ostringstream text;
    // The neighbouring sections are decoys. A search from the top of the file that ignored section
    // headers would meet FirstYellowM=1 in Curve12 first, and one that ran on past Curve7 would
    // meet another FirstCyanC in Curve8.
    text << "[Config]\nPasses=1\n[Curve12]\nName=Other\nFirstYellowM=1\n[Curve7]\n";
    for (const auto& l : lines) {
        text << l << "\n";
    }
    text << "[Curve8]\nFirstCyanC=999\n";

    FakeFiles::Reset();
    FakeFiles::Files()[kFile] = Crlf(text.str());
    TestSide side(8, 8);
    FakeFiles::Bind(side.Pdev(), kFile);
    // The curve number selects the section, so it has to be set before the document starts.
    side.S()->GammaCurve = 7;
    side.StartDocument();
    // The record is zero-filled, so this pointer is null until the document has started. The
    // tables belong to the side and are freed with it.
    const ImagingTables* t = side.Pdev()->Tables;
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(t->Curves.Colour[c].Count, expected.Colour[c].Count) << colours[c];
        for (int l = 0; l < 5; ++l) {
            const CurveLine& got = t->Curves.Colour[c].Lines[l];
            const CurveLine& want = expected.Colour[c].Lines[l];
            EXPECT_EQ(got.NumPoints, want.NumPoints) << colours[c] << " line " << l;
            EXPECT_EQ(got.M, want.M) << colours[c] << " line " << l;
            EXPECT_EQ(got.C, want.C) << colours[c] << " line " << l;
        }
        // The model starts from zeros here, so entries that the lines do not reach are compared
        // too. Yellow's five lines of 10 to 29 points may end well before entry 128 or run past
        // it.
        const auto table = ModelCurveTable(7, expected.Colour[c].Count, expected.Colour[c].Lines,
                                           std::array<BYTE, 128>{});
        EXPECT_EQ(std::memcmp(t->Curve[c], table.data(), 128), 0) << colours[c];
    }
    FakeFiles::Reset();
}

} // namespace
} // namespace zephra::test
