// Curve tables: the built-in sets' levels, the data file read through the
// file-access module, the fallback when no section is usable, and the
// tables kept per device record.
#include "tests/render/imaging/imaging_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace zephra::test {
namespace {

// Checks how a curve selector becomes the three 128-entry tables of a device record. Some tests
// call BuildCurveTable directly with chosen lines; others serve text through FakeFiles under this
// path, call LoadCurves and compare the result with a built-in set made on a fresh record. The
// fake files and their call counts are shared between tests, so they are reset around each use.
// The last test runs the same path on the data file from the source tree.
constexpr const WCHAR* kDataFile = u"C:\\drivers\\zephraq7.ini";

// Returns a copy, not a pointer into the record, so that BuiltinTable can hand back its result
// after its own TestSide is gone.
std::array<BYTE, 128> TableOf(CardPdev* pdev, int colour) {
    std::array<BYTE, 128> t{};
    std::memcpy(t.data(), pdev->Tables->Curve[colour], 128);
    return t;
}

std::array<BYTE, 128> BuiltinTable(DWORD set, int colour) {
    TestSide side(8, 8);
    LoadCurves(static_cast<BYTE>(set), side.Pdev());
    return TableOf(side.Pdev(), colour);
}

struct LevelRow {
    const char* Name;
    BYTE Set;
    int Colour;
    BYTE Levels[9];
};
// Both ends and their neighbours are sampled because entries 0 and 127 are fixed at 127 and 0
// whatever the lines say; the three in the middle follow the slope.
constexpr int kLevelIndexes[9] = {0, 1, 2, 32, 64, 96, 125, 126, 127};

TEST(CurveTables, BuiltinSetLevels) {
    const LevelRow rows[] = {
        {"set1-yellow", 1, 0, {127, 125, 124, 91, 73, 45, 4, 2, 0}},
        {"set1-magenta", 1, 1, {127, 126, 125, 104, 81, 53, 15, 14, 0}},
        {"set1-cyan", 1, 2, {127, 126, 125, 104, 81, 53, 15, 14, 0}},
        {"set2-yellow", 2, 0, {127, 125, 125, 105, 82, 48, 19, 18, 0}},
        {"set2-magenta", 2, 1, {127, 126, 126, 109, 84, 54, 24, 23, 0}},
        {"set2-cyan", 2, 2, {127, 125, 124, 108, 81, 48, 19, 18, 0}},
    };
    for (const LevelRow& row : rows) {
        const auto table = BuiltinTable(row.Set, row.Colour);
        for (int k = 0; k < 9; ++k) {
            // The mask leaves the seven level bits, so shifted and unshifted sets compare alike:
            // an entry of 253 gives level 125, and 130 gives 2.
            EXPECT_EQ(table[kLevelIndexes[k]] & 0x7F, row.Levels[k])
                << row.Name << " index " << kLevelIndexes[k];
        }
    }
    // Set 1 lies on the shifted scale: the entries themselves are 128 up.
    const auto yellow1 = BuiltinTable(1, 0);
    EXPECT_EQ(yellow1[1], 253);
    EXPECT_EQ(yellow1[126], 130);
}

TEST(CurveTables, IdentityTable) {
    TestSide side(8, 8);
    LoadCurves(2, side.Pdev());
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(side.Pdev()->Tables->Identity[i], i);
    }
}

TEST(CurveTables, NewTablesAreUsableBeforeCurvesLoad) {
    TestSide side(8, 8);
    ASSERT_NE(EnsureImagingTables(side.Pdev()), nullptr);
    TestSide built(8, 8);
    // This second record gets its dot map by an explicit build and so supplies the expected bytes
    // for the first, on which nothing but EnsureImagingTables has run.
    BuildDotMap(built.Pdev());
    EXPECT_EQ(std::memcmp(side.Pdev()->Tables->DotMap, built.Pdev()->Tables->DotMap,
                          sizeof built.Pdev()->Tables->DotMap),
              0);
    EXPECT_EQ(TableOf(side.Pdev(), 0), BuiltinTable(1, 0));
    EXPECT_EQ(side.Pdev()->Tables->Identity[100], 100);
    // A second start of document keeps the record's block.
    ImagingTables* first = side.Pdev()->Tables;
    BuildDotMap(side.Pdev());
    EXPECT_EQ(side.Pdev()->Tables, first);
}

TEST(CurveTables, PointsBeyondTheTableAreDropped) {
    // The table sits between two guard areas; nothing may land in them.
    BYTE guarded[128 * 3];
    std::memset(guarded, 0xA5, sizeof guarded);
    BYTE* table = guarded + 128;
    // With M at 0 a line is flat at C / 10, so these give levels 1, 2, 3 and 4. The first two
    // already ask for 200 places of 128, and the third count would carry a signed 32-bit running
    // total past its limit.
    const CurveLine lines[5] = {{100, 0, 10}, {100, 0, 20}, {0x7FFFFFFF, 0, 30}, {5, 0, 40}};
    BuildCurveTable(3, 4, lines, table);
    for (int i = 0; i < 128; ++i) {
        ASSERT_EQ(guarded[i], 0xA5) << "below, byte " << i;
        ASSERT_EQ(guarded[256 + i], 0xA5) << "above, byte " << i;
    }
    // The fixed ends win over the lines: the first line would put 1 at index 127 and the second 2
    // at index 0.
    EXPECT_EQ(table[127], 0);
    EXPECT_EQ(table[28], 1); // the first line's last place, index 127 - 99
    EXPECT_EQ(table[27], 2); // the second line takes what is left
    EXPECT_EQ(table[1], 2);
    EXPECT_EQ(table[0], 127);
}

TEST(CurveTables, ProductWrapsAt32Bits) {
    BYTE table[128] = {};
    // 2^31 / 200 * 200 wraps: M = 20 000 000, x = 120 gives 2 400 000 000.
    const CurveLine lines[5] = {{128, 20000000, 0}};
    BuildCurveTable(3, 1, lines, table);
    // The product is taken unsigned because signed overflow is undefined in C++. 2 400 000 000
    // less 2^32 is -1 894 967 296; dividing by 1 000 000 truncates to -1894, whose low byte is
    // 154, the entry expected at index 7.
    const LONG wrapped = static_cast<LONG>(20000000u * 120u);
    EXPECT_EQ(table[127 - 120], static_cast<BYTE>((wrapped / 1000000) & 0xFF));
}

// A curve file served by the fake file module.
class CurveFile : public ::testing::Test {
  protected:
    void SetUp() override {
        FakeFiles::Reset();
        FakeFiles::Bind(side.Pdev(), kDataFile);
    }
    void TearDown() override { FakeFiles::Reset(); }
    void Serve(const std::string& text) { FakeFiles::Files()[kDataFile] = text; }
    // Works on the fixture's one record each time, so a second Load in the same test runs over the
    // tables that the first one left.
    void Load(BYTE n) {
        BuildDotMap(side.Pdev());
        LoadCurves(n, side.Pdev());
    }
    TestSide side{8, 8};
};

// Section 3 repeating the second built-in yellow curve, line by line.
std::string Section3Yellow(const char* eq = "=") {
    std::ostringstream s;
    // Sets are numbered from 1 and the array from 0, so index 1 is set 2. Tests can therefore tell
    // a section that was read (set 2's yellow) from the fallback (set 1's).
    const CurveColour& y = kBuiltinCurveSets[1].Colour[0];
    s << "[Curve3]\nName" << eq << "Gamma 3\nNumberOfYellowLines" << eq << y.Count << "\n";
    const char* ord[] = {"First", "Second", "Third", "Fourth", "Fifth"};
    for (int l = 0; l < 5; ++l) {
        s << ord[l] << "YellowNumPoints" << eq << y.Lines[l].NumPoints << "\n"
          << ord[l] << "YellowM" << eq << y.Lines[l].M << "\n"
          << ord[l] << "YellowC" << eq << y.Lines[l].C << "\n";
    }
    return s.str();
}

TEST_F(CurveFile, SectionRepeatingBuiltinYellow) {
    // The section in front makes the reader search for [Curve3] instead of finding it at the start
    // of the text.
    Serve(Crlf("[Config]\nLanguage=ENG\n" + Section3Yellow()));
    Load(3);
    EXPECT_EQ(TableOf(side.Pdev(), 0), BuiltinTable(2, 0));
    EXPECT_EQ(side.Pdev()->Tables->CurveSelector, 3u);
    // Open, close for the size; open, read, close for the image.
    EXPECT_EQ(FakeFiles::Count().Open, 2);
    EXPECT_EQ(FakeFiles::Count().Read, 1);
    EXPECT_EQ(FakeFiles::Count().Close, 2);
}

TEST_F(CurveFile, SpacesAroundTheEqualsSign) {
    Serve(Crlf(Section3Yellow(" = ")));
    Load(3);
    EXPECT_EQ(side.Pdev()->Tables->Curves.Colour[0].Lines[0].M, 1000000);
    EXPECT_EQ(TableOf(side.Pdev(), 0), BuiltinTable(2, 0));
}

TEST_F(CurveFile, CountOfSevenUsesFiveLines) {
    std::string text = Section3Yellow();
    // The 21 characters replaced are the key of 19, the equals sign and the digit. The section
    // names its lines First to Fifth, so a count of 7 has to be cut to 5 before it is used.
    text.replace(text.find("NumberOfYellowLines=5"), 21, "NumberOfYellowLines=7");
    Serve(Crlf(text));
    Load(3);
    EXPECT_EQ(side.Pdev()->Tables->Curves.Colour[0].Count, 5);
    EXPECT_EQ(TableOf(side.Pdev(), 0), BuiltinTable(2, 0));
}

// Every way of having no usable section ends in built-in set 1 for all
// three colours, whatever the record printed with before.
TEST_F(CurveFile, NoUsableSectionFallsBackToSetOne) {
    struct Row {
        const char* Name;
        // False leaves no entry under the path, which is a different case from an entry with empty
        // text.
        bool HasFile;
        std::string Text;
        BYTE Selector;
        bool HasName;
    };
    const Row rows[] = {
        {"bare-lf-line-ends", true, Section3Yellow(), 3, true},
        {"no-such-section", true, Crlf(Section3Yellow()), 4, true},
        {"empty-file", true, "", 3, true},
        {"no-file", false, "", 3, true},
        {"no-data-file-name", true, Crlf(Section3Yellow()), 3, false},
        {"selector-0", true, Crlf(Section3Yellow()), 0, true},
    };
    const std::array<BYTE, 128> expected[3] = {BuiltinTable(1, 0), BuiltinTable(1, 1),
                                               BuiltinTable(1, 2)};
    for (const Row& row : rows) {
        FakeFiles::Reset();
        FakeFiles::Bind(side.Pdev(), row.HasName ? kDataFile : nullptr);
        // An earlier document on this record printed with curve 3.
        Serve(Crlf(Section3Yellow()));
        FakeFiles::Bind(side.Pdev(), kDataFile);
        Load(3);
        // Proves that the tables really hold curve 3 before the second load; otherwise set 1 left
        // over from the start could pass for a fallback.
        ASSERT_EQ(TableOf(side.Pdev(), 0), BuiltinTable(2, 0)) << row.Name;
        FakeFiles::Reset();
        FakeFiles::Bind(side.Pdev(), row.HasName ? kDataFile : nullptr);
        if (row.HasFile) {
            Serve(row.Text);
        }
        Load(row.Selector);
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(TableOf(side.Pdev(), c), expected[c]) << row.Name << " colour " << c;
        }
        // The selector is rewritten to the set in use, not kept as the 3, 4 or 0 that was asked
        // for.
        EXPECT_EQ(side.Pdev()->Tables->CurveSelector, 1u) << row.Name;
    }
}

TEST_F(CurveFile, SectionWithoutKeysFollowedByAnother) {
    // Section 3 ends where the [Curve4] header begins. A key search that ran on would give curve 3
    // the yellow line of curve 4.
    Serve(Crlf("[Curve3]\n[Curve4]\nNumberOfYellowLines=1\nFirstYellowNumPoints=128\n"
               "FirstYellowM=0\nFirstYellowC=640\n"));
    Load(3);
    // Curve 3 was found but says nothing: no lines, a clean table with only
    // its two fixed ends.
    const auto table = TableOf(side.Pdev(), 0);
    EXPECT_EQ(side.Pdev()->Tables->Curves.Colour[0].Count, 0);
    EXPECT_EQ(table[0], 127);
    EXPECT_EQ(table[127], 0);
    for (int i = 1; i < 127; ++i) {
        ASSERT_EQ(table[i], 0) << "index " << i;
    }
    Load(4);
    EXPECT_EQ(TableOf(side.Pdev(), 0)[64], 64);
}

TEST_F(CurveFile, TwoRecordsKeepTheirOwnCurves) {
    Serve(Crlf("[Curve5]\nNumberOfYellowLines=1\nFirstYellowNumPoints=128\nFirstYellowM=0\n"
               "FirstYellowC=300\n"));
    TestSide other(8, 8);
    FakeFiles::Bind(other.Pdev(), kDataFile);
    Load(5);
    BuildDotMap(other.Pdev());
    // The served file has no section 2, yet the result is set 2 and not the fallback, so this
    // selector does not depend on the file. Loading it after curve 5 would also overwrite the
    // first record's table if the two shared one.
    LoadCurves(2, other.Pdev());
    EXPECT_NE(side.Pdev()->Tables, other.Pdev()->Tables);
    EXPECT_EQ(TableOf(side.Pdev(), 0)[64], 30);
    EXPECT_EQ(TableOf(other.Pdev(), 0), BuiltinTable(2, 0));
}

TEST_F(CurveFile, ReadWholeFileProtocol) {
    Serve("0123456789");
    DWORD size = 0;
    ASSERT_TRUE(ReadWholeFile(side.Pdev(), kDataFile, nullptr, &size));
    EXPECT_EQ(size, 10u);
    // A buffer too small only learns the size; nothing is read into it.
    BYTE small[4] = {1, 2, 3, 4};
    // The size goes in as the buffer's capacity and comes out as the file's length, so it has to
    // be set again before each call; here 4 goes in and 10 comes back.
    size = 4;
    ASSERT_TRUE(ReadWholeFile(side.Pdev(), kDataFile, small, &size));
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(small), 4), std::string(4, '\0'));
    BYTE buffer[12];
    std::memset(buffer, 0x55, sizeof buffer);
    size = sizeof buffer;
    ASSERT_TRUE(ReadWholeFile(side.Pdev(), kDataFile, buffer, &size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 10), "0123456789");
    EXPECT_EQ(buffer[10], 0) << "the buffer is cleared first";
    EXPECT_EQ(FakeFiles::Count().Open, FakeFiles::Count().Close);
    // Three successful calls so far, but just the one with a large enough buffer reached the read.
    EXPECT_EQ(FakeFiles::Count().Read, 1);

    Serve("");
    size = 0;
    EXPECT_FALSE(ReadWholeFile(side.Pdev(), kDataFile, nullptr, &size));
    FakeFiles::Reset();
    FakeFiles::Bind(side.Pdev(), kDataFile);
    EXPECT_FALSE(ReadWholeFile(side.Pdev(), kDataFile, nullptr, &size));
    EXPECT_EQ(FakeFiles::Count().Close, 0) << "a file never opened is never closed";
}

TEST_F(CurveFile, NoFileModuleBound) {
    side.Pdev()->OpenFile = nullptr;
    Serve(Crlf(Section3Yellow()));
    Load(3);
    EXPECT_EQ(side.Pdev()->Tables->CurveSelector, 1u);
}

TEST_F(CurveFile, MemoryShortLeavesADefinedTable) {
    Serve(Crlf(Section3Yellow()));
    // Makes the table block before failures are armed, so that it is not among the allocations
    // counted in the loop.
    BuildDotMap(side.Pdev());
    // Fail the path block, then the image: each falls back to set 1.
    for (size_t nth = 1; nth <= 2; ++nth) {
        zephra::engine::FailNthAllocation(nth);
        LoadCurves(3, side.Pdev());
        // Passing 0 turns the failure off before BuiltinTable makes a fresh record, which needs
        // memory of its own.
        zephra::engine::FailNthAllocation(0);
        EXPECT_EQ(TableOf(side.Pdev(), 0), BuiltinTable(1, 0)) << "failing allocation " << nth;
    }
}

TEST(ShippedDataFile, CurveSectionsAsBuiltIn) {
    // Binary mode keeps the CR LF pairs as they are on disk; text mode on Windows would turn them
    // into LF, and sections with bare LF are not found.
    std::ifstream in(std::string(ZEPHRA_SOURCE_DIR) + "/data/zephraq7.ini", std::ios::binary);
    ASSERT_TRUE(in) << "data/zephraq7.ini";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(text.find("[Config]\r\n"), std::string::npos) << "lines end with CR LF";
    FakeFiles::Reset();
    FakeFiles::Files()[kDataFile] = text;
    TestSide side(8, 8);
    FakeFiles::Bind(side.Pdev(), kDataFile);
    LoadCurves(3, side.Pdev());
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(TableOf(side.Pdev(), c), BuiltinTable(2, c)) << "colour " << c;
    }
    for (DWORD n = 1; n <= 2; ++n) {
        CurveSet set{};
        ASSERT_TRUE(ParseCurveSection(n, text.data(), static_cast<DWORD>(text.size()), &set));
        EXPECT_EQ(std::memcmp(&set, &kBuiltinCurveSets[n - 1], sizeof set), 0) << "section " << n;
    }
    const char* name = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(FindCurveName(1, text.data(), static_cast<DWORD>(text.size()), &name, &length));
    EXPECT_EQ(std::string(name, length), "Gamma 1 (default)");
    // The file holds sections 1, 2 and 3, all read above, yet the count is 1: the numbers of the
    // two built-in sets are left out.
    EXPECT_EQ(CountFileCurves(text.data(), static_cast<DWORD>(text.size())), 1u);
    FakeFiles::Reset();
}

} // namespace
} // namespace zephra::test
