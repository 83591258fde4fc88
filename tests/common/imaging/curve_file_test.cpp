// The curve sections of the data file: section and key lookup with the
// file's quirks, value reading, whole-section parsing and the interface
// module's listing helpers.
#include "common/curve_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Feeds small in-memory images to the curve readers and compares the results with exact text,
// numbers and flags. Images are mostly written with plain LF and passed through Crlf, because the
// readers take the character before an LF as part of the line end; the rows that skip Crlf show
// what that costs. Lookup of one section and of one key is tested through tables, then
// whole-section parsing and listing on images with several sections. The tests share only the
// built-in curve sets, which they copy before changing, so their order doesn't matter.
std::string Crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        // Expects LF-only input: "A=1\n" grows from 4 to 5 bytes, while text already holding CR LF
        // would end up with two CRs.
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// The section's text after its header, or "<none>".
std::string SectionAfter(DWORD n, const std::string& image) {
    const char* cursor = image.data();
    DWORD remaining = static_cast<DWORD>(image.size());
    if (!FindCurveSection(n, &cursor, &remaining)) {
        return "<none>";
    }
    // Cursor and length must move together. The section isn't cut at the next header: what is left
    // runs to the end of the image, as the first-of-two row shows.
    EXPECT_EQ(cursor + remaining, image.data() + image.size());
    return std::string(cursor, remaining);
}

TEST(CurveSection, Lookup) {
    struct Row {
        const char* Name;
        DWORD N;
        std::string Image;
        std::string Expected;
    };
    // The whole line must equal the header. With a bare LF the last character is dropped, so
    // "[Curve3]" is compared as "[Curve3" and fails; a CR with no LF after it stays in the line
    // and fails too. Numbers 0 and 99999 are refused although their headers are present, while
    // 99998 is found.
    const Row rows[] = {
        {"found", 3, Crlf("[Config]\n[Curve3]\nA=1\n"), Crlf("A=1\n")},
        {"header-as-last-line", 3, Crlf("x\n[Curve3]\n"), ""},
        {"cr-without-lf-stays-in-the-text", 3, "[Curve3]\r", "<none>"},
        {"header-without-lf", 3, "[Curve3]", ""},
        {"bare-lf-loses-the-bracket", 3, "[Config]\n[Curve3]\nA=1\n", "<none>"},
        {"leading-zero-is-another-header", 3, Crlf("[Curve03]\n"), "<none>"},
        {"spaces-inside-brackets", 3, Crlf("[Curve 3]\n"), "<none>"},
        {"header-must-be-the-whole-line", 3, Crlf("[Curve3] x\n"), "<none>"},
        {"first-of-two", 3, Crlf("[Curve3]\nA=1\n[Curve3]\nA=2\n"), Crlf("A=1\n[Curve3]\nA=2\n")},
        {"n-0-never-searched", 0, Crlf("[Curve0]\nA=1\n"), "<none>"},
        {"n-99999-never-searched", 99999, Crlf("[Curve99999]\nA=1\n"), "<none>"},
        {"n-99998-searched", 99998, Crlf("[Curve99998]\nA=1\n"), Crlf("A=1\n")},
        {"empty-image", 3, "", "<none>"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SectionAfter(row.N, row.Image), row.Expected) << row.Name;
    }
}

TEST(CurveSection, CursorMovesOn) {
    const std::string image = Crlf("[Curve3]\nA=1\n[Curve4]\nA=2\n");
    const char* cursor = image.data();
    DWORD remaining = static_cast<DWORD>(image.size());
    // Reaching section 4 skips section 3 and its keys, so a caller that wants an earlier section
    // has to start again from the image's beginning.
    ASSERT_TRUE(FindCurveSection(4, &cursor, &remaining));
    EXPECT_EQ(std::string(cursor, remaining), Crlf("A=2\n"));
    // From there, section 3 lies behind the cursor.
    EXPECT_FALSE(FindCurveSection(3, &cursor, &remaining));
}

// Value counts only where Found is true; the zeros in the other rows are fillers.
struct KeyRow {
    const char* Name;
    const char* Key;
    std::string Section;
    bool Found;
    LONG Value;
};

TEST(CurveKey, Lookup) {
    // A key matches anywhere in a line, so "YellowM" finds FirstYellowM. The first line containing
    // it decides: "Key 5" has no equals sign and ends the search before Key=6. A header line is
    // tested for the key before it ends the section, which is why "[Curve4]=8" yields 8. The NUL
    // row passes its length, 3 + 1 + 5 + 2 = 11, since a plain literal would be cut at the NUL.
    const KeyRow rows[] = {
        {"plain", "FirstYellowM", Crlf("FirstYellowM=1000000\n"), true, 1000000},
        {"spaces-around-equals", "FirstYellowM", Crlf("FirstYellowM = 500\n"), true, 500},
        {"bare-lf-loses-a-digit", "FirstYellowM", "FirstYellowM=1000000\n", true, 100000},
        {"substring-of-a-longer-key", "YellowM", Crlf("FirstYellowM=7\n"), true, 7},
        {"first-line-wins", "Key", Crlf("Key=1\nKey=2\n"), true, 1},
        {"trailing-text", "Key", Crlf("Key=12abc\n"), true, 12},
        {"no-digits", "Key", Crlf("Key=abc\n"), true, 0},
        {"sign", "Key", Crlf("Key=-1378\n"), true, -1378},
        {"plus-sign", "Key", Crlf("Key=+25\n"), true, 25},
        {"tab-after-equals", "Key", Crlf("Key=\t 9\n"), true, 9},
        {"first-equals-counts", "Key", Crlf("Key=3=4\n"), true, 3},
        {"key-without-equals-ends-search", "Key", Crlf("Key 5\nKey=6\n"), false, 0},
        {"next-section-ends-search", "Key", Crlf("A=1\n[Curve4]\nKey=6\n"), false, 0},
        {"next-header-is-tested-itself", "Curve4", Crlf("A=1\n[Curve4]=8\nKey=6\n"), true, 8},
        {"absent", "Key", Crlf("A=1\nB=2\n"), false, 0},
        {"last-line-without-lf", "Key", "A=1\r\nKey=42", true, 42},
        {"overflow-saturates", "Key", Crlf("Key=99999999999\n"), true, 2147483647},
        {"negative-overflow-saturates", "Key", Crlf("Key=-99999999999\n"), true, -2147483647 - 1},
        {"nul-ends-the-line", "Key", std::string("A=1\0Key=5\r\n", 11), false, 0},
    };
    for (const KeyRow& row : rows) {
        // No row expects -777, so finding it afterwards proves that a failed lookup leaves the
        // caller's value alone.
        LONG value = -777;
        const BOOL found = FindCurveKey(row.Key, &value, row.Section.data(),
                                        static_cast<DWORD>(row.Section.size()));
        EXPECT_EQ(found != 0, row.Found) << row.Name;
        EXPECT_EQ(value, row.Found ? row.Value : -777) << row.Name;
    }
}

TEST(CurveKey, StaysInsideTheGivenLength) {
    // The length ends the scan even where the text goes on.
    const std::string text = Crlf("A=1\nKey=5\n");
    LONG value = 0;
    // Five bytes are exactly "A=1" with its CR LF, so the limit falls where the Key line starts.
    EXPECT_FALSE(FindCurveKey("Key", &value, text.data(), 5));
    EXPECT_TRUE(FindCurveKey("Key", &value, text.data(), static_cast<DWORD>(text.size())));
}

TEST(CurveSectionParse, KeysReplaceOnlyWhatTheyName) {
    CurveSet set = kBuiltinCurveSets[0];
    // The yellow key stands under the next header, so yellow's count must keep its built-in value.
    // Ordinals map to indexes from zero: SecondCyanM is Lines[1] of colour 2, FifthMagentaC is
    // Lines[4] of colour 1.
    const std::string image =
        Crlf("[Curve3]\nNumberOfCyanLines=7\nSecondCyanM=123\nFifthMagentaC=-5\n[Curve4]\n"
             "NumberOfYellowLines=1\n");
    ASSERT_TRUE(ParseCurveSection(3, image.data(), static_cast<DWORD>(image.size()), &set));
    CurveSet expected = kBuiltinCurveSets[0];
    expected.Colour[2].Count = 7; // limited by the table build, not here
    expected.Colour[2].Lines[1].M = 123;
    expected.Colour[1].Lines[4].C = -5;
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(set.Colour[c].Count, expected.Colour[c].Count) << "colour " << c;
        for (int l = 0; l < 5; ++l) {
            EXPECT_EQ(set.Colour[c].Lines[l].NumPoints, expected.Colour[c].Lines[l].NumPoints);
            EXPECT_EQ(set.Colour[c].Lines[l].M, expected.Colour[c].Lines[l].M)
                << "colour " << c << " line " << l;
            EXPECT_EQ(set.Colour[c].Lines[l].C, expected.Colour[c].Lines[l].C)
                << "colour " << c << " line " << l;
        }
    }
}

TEST(CurveSectionParse, MissingSectionChangesNothing) {
    CurveSet set = kBuiltinCurveSets[1];
    const std::string image = Crlf("[Curve4]\nNumberOfYellowLines=1\n");
    EXPECT_FALSE(ParseCurveSection(3, image.data(), static_cast<DWORD>(image.size()), &set));
    // Comparing all the bytes also catches a change in a field that no other check names.
    EXPECT_EQ(std::memcmp(&set, &kBuiltinCurveSets[1], sizeof set), 0);
}

TEST(BuiltinCurves, Sets) {
    CurveSet set{};
    ASSERT_TRUE(SetBuiltinCurveSet(2, &set));
    EXPECT_EQ(set.Colour[0].Count, 5);
    EXPECT_EQ(set.Colour[0].Lines[0].NumPoints, 26);
    EXPECT_EQ(set.Colour[0].Lines[0].C, 175);
    EXPECT_EQ(set.Colour[2].Lines[4].C, 552);
    // Reuses the struct that set 2 has just filled with five yellow lines, so the zero check on
    // the fifth line below would reveal leftovers.
    ASSERT_TRUE(SetBuiltinCurveSet(1, &set));
    EXPECT_EQ(set.Colour[0].Count, 4);
    EXPECT_EQ(set.Colour[0].Lines[4].NumPoints, 0) << "unlisted lines are written as zeros";
    EXPECT_EQ(set.Colour[1].Lines[2].M, 703125);
    EXPECT_FALSE(SetBuiltinCurveSet(3, &set));
    // Each colour's places add up to the whole table.
    for (const CurveSet& s : kBuiltinCurveSets) {
        for (const CurveColour& c : s.Colour) {
            LONG sum = 0;
            // Runs over the whole array, not up to Count, so a nonzero NumPoints in an unused line
            // would spoil the sum.
            for (const CurveLine& l : c.Lines) {
                sum += l.NumPoints;
            }
            EXPECT_EQ(sum, 128);
        }
    }
}

TEST(CurveListing, CountAndNames) {
    // Section 4 has no name but is followed by a named one, so a search running past the next
    // header would wrongly return "Gap". Section 1 can be asked for its name, yet isn't counted.
    const std::string image = Crlf("[Curve1]\nName=Soft\n[Curve3]\nName=Vivid skin\n"
                                   "[Curve4]\nNumberOfYellowLines=1\n[Curve6]\nName=Gap\n");
    const DWORD size = static_cast<DWORD>(image.size());
    EXPECT_EQ(CountFileCurves(image.data(), size), 2u) << "sections 3 and 4; 6 follows a gap";
    const char* text = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(FindCurveName(3, image.data(), size, &text, &length));
    // The name comes back as pointer and length, without the line's CR and with its inner space
    // kept.
    EXPECT_EQ(std::string(text, length), "Vivid skin");
    // Asking for section 1 after section 3 works because each call gets the image's start, unlike
    // a cursor that has moved on.
    ASSERT_TRUE(FindCurveName(1, image.data(), size, &text, &length));
    EXPECT_EQ(std::string(text, length), "Soft");
    EXPECT_FALSE(FindCurveName(4, image.data(), size, &text, &length)) << "no name";
    EXPECT_FALSE(FindCurveName(5, image.data(), size, &text, &length)) << "no section";
    EXPECT_EQ(CountFileCurves(image.data(), 0), 0u);
}

} // namespace
