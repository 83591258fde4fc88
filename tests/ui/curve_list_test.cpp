// The curve choices of the document settings, read from the printer
// driver's data file: the list for a table of files, the names as the
// ANSI file writes them, the two-call file read, and short memory.
#include "tests/ui/ui_fixture.h"
#include "ui/entry/curve_list.h"

#include <filesystem>
#include <fstream>

namespace zephra::test {
namespace {

constexpr const char16_t* kDataFile =
    u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zephraq7.ini";

class CurveListTest : public UiTest {
  protected:
    // Binary mode keeps the CR LF pairs and the ANSI bytes exactly as given. The stream is a
    // temporary, closed at the end of the statement, so the text is on disk before the driver
    // reads it.
    void WriteDataFile(const std::string& text) {
        std::ofstream(root_.Host(kDataFile), std::ios::binary) << text;
    }
    // Returns copies of the names, since FreeCurveNames releases the originals before the return.
    // The count starts at 99 so that a null list must actively set it to 0.
    std::vector<std::u16string> Names() {
        DWORD count = 99;
        WCHAR** names = BuildCurveNames(printer_, &count);
        std::vector<std::u16string> out;
        if (names == nullptr) {
            EXPECT_EQ(count, 0u);
            return out;
        }
        for (DWORD i = 0; i < count; ++i) {
            EXPECT_NE(names[i], nullptr) << i;
            out.emplace_back(names[i]);
        }
        // The count leaves out the closing NULL, so names[count] is still a valid element to read.
        EXPECT_EQ(names[count], nullptr) << "the array ends with NULL";
        FreeCurveNames(names);
        return out;
    }
};

TEST_F(CurveListTest, ChoicesFollowTheSectionsOfTheDataFile) {
    struct Case {
        const char* Name;
        std::optional<std::string> File; // none: no file at all
        std::vector<std::u16string> Expected;
    };
    const std::u16string none = u"none", gamma1 = u"Gamma 1 (default)", gamma2 = u"Gamma 2";
    // Position 0 is always "none". Positions 1 and 2 take the file's name or fall back to the
    // built-in one, so they exist without a file. From 3 on a section must exist, and the first
    // gap ends the list: with Curve4 but no Curve3 only three choices remain. A section that
    // exists without a name still counts, with empty text, which keeps later positions in step.
    // Spaces around a name are kept.
    const Case cases[] = {
        {"four named sections",
         "[Curve1]\r\nName=Soft\r\n[Curve2]\r\nName=Hard\r\n[Curve3]\r\nName=Photo\r\n"
         "[Curve4]\r\nName=Logo\r\n",
         {none, u"Soft", u"Hard", u"Photo", u"Logo"}},
        {"no section 3: the count stops",
         "[Curve1]\r\nName=Soft\r\n[Curve2]\r\nName=Hard\r\n[Curve4]\r\nName=Logo\r\n",
         {none, u"Soft", u"Hard"}},
        {"built-in positions without names",
         "[Curve3]\r\nName=Photo\r\n",
         {none, gamma1, gamma2, u"Photo"}},
        {"a file section without a name has no text",
         "[Curve3]\r\nNumberOfYellowLines=1\r\n[Curve4]\r\nName=Logo\r\n",
         {none, gamma1, gamma2, u"", u"Logo"}},
        {"name up to the line's end, ANSI",
         "[Curve3]\r\nName= Caf\xE9 light \r\n",
         {none, gamma1, gamma2, u" Caf\u00E9 light "}},
        {"the last line without an LF", "[Curve3]\r\nName=Last", {none, gamma1, gamma2, u"Last"}},
        {"empty file", "", {none, gamma1, gamma2}},
        {"no file", std::nullopt, {none, gamma1, gamma2}},
    };
    for (const Case& c : cases) {
        // Removes the previous case's file, so that "no file" really runs without one; removing a
        // file that is not there is no error.
        std::filesystem::remove(root_.Host(kDataFile));
        if (c.File) {
            WriteDataFile(*c.File);
        }
        EXPECT_EQ(Names(), c.Expected) << c.Name;
    }
}

TEST_F(CurveListTest, ALongNameIsCutToTheRoomOfTheText) {
    // Cutting is not a failure: the call still returns true, with kCurveNameChars - 1 characters
    // and the terminator.
    const std::string image = "[Curve3]\r\nName=" + std::string(300, 'n') + "\r\n";
    WCHAR text[kCurveNameChars];
    ASSERT_TRUE(ReadCurveName(3, text, image.data(), static_cast<DWORD>(image.size())));
    EXPECT_EQ(std::u16string(text), std::u16string(kCurveNameChars - 1, u'n'));

    // Filled with 'x' so that the empty text can only come from the call and not from what the
    // buffer held before.
    std::fill(std::begin(text), std::end(text), u'x');
    EXPECT_FALSE(ReadCurveName(5, text, image.data(), static_cast<DWORD>(image.size())));
    EXPECT_EQ(text[0], 0) << "a missing section leaves an empty text";
    EXPECT_FALSE(ReadCurveName(3, text, nullptr, 0));
}

TEST_F(CurveListTest, TheFileIsReadInTwoCalls) {
    WriteDataFile("[Curve3]\r\nName=Photo\r\n");
    WCHAR* path = GetCurveFilePath(printer_);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::u16string(path), std::u16string(kDataFile));
    EXPECT_EQ(path[2047], 0) << "the block is 4096 bytes, zero-filled";

    DWORD size = 0;
    ASSERT_TRUE(ReadCurveFileUi(path, nullptr, &size));
    // "[Curve3]" and "Name=Photo" with their CR LF pairs are 10 + 12 = 22 bytes.
    EXPECT_EQ(size, 22u);
    std::vector<BYTE> small(4, 0xEE);
    // Success does not mean the content was delivered. A caller has to compare the returned size
    // with the room it offered: here 22 against 4, so the buffer holds only zeros.
    size = 4;
    ASSERT_TRUE(ReadCurveFileUi(path, small.data(), &size)) << "too small: the size is given";
    EXPECT_EQ(size, 22u);
    EXPECT_EQ(small, std::vector<BYTE>(4, 0)) << "the buffer is cleared first";
    std::vector<BYTE> whole(30, 0xEE);
    size = 30;
    ASSERT_TRUE(ReadCurveFileUi(path, whole.data(), &size));
    EXPECT_EQ(size, 22u);
    EXPECT_EQ(std::string(whole.begin(), whole.begin() + 22), "[Curve3]\r\nName=Photo\r\n");
    // The spare room after the content is zero, because the buffer is cleared before the read.
    EXPECT_EQ(whole[22], 0);

    WriteDataFile("");
    size = 0;
    // An empty file counts as a failure here, and the list built from it then falls back to the
    // three fixed choices.
    EXPECT_FALSE(ReadCurveFileUi(path, nullptr, &size)) << "an empty file";
    LocalFree(path);
    EXPECT_FALSE(ReadCurveFileUi(u"C:\\nowhere\\curves.ini", nullptr, &size));
    EXPECT_FALSE(ReadCurveFileUi(nullptr, nullptr, &size));
}

TEST_F(CurveListTest, WithoutADriverRecordThePathIsEmpty) {
    // A null printer still yields an allocated block that the caller must free; emptiness shows in
    // the first character, not in a null pointer.
    WCHAR* path = GetCurveFilePath(nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path[0], 0);
    LocalFree(path);
    DWORD count = 0;
    WCHAR** names = BuildCurveNames(nullptr, &count);
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(count, 3u) << "the fixed choices only";
    EXPECT_EQ(std::u16string(names[1]), u"Gamma 1 (default)");
    FreeCurveNames(names);
}

TEST_F(CurveListTest, ShortMemoryGivesTheWholeListOrNoneAndLeaksNothing) {
    WriteDataFile("[Curve3]\r\nName=Photo\r\n[Curve4]\r\nName=Logo\r\n");
    // Taken after the file is written and before the first list is built, so each round must
    // return to exactly this number of blocks.
    const size_t live = kernel::LiveLocalBlocks();
    bool sawFailure = false;
    // Each round makes a later allocation fail, moving the failure through the steps of building
    // the list. With the two sections in the file, a full list has 5 entries: three fixed ones,
    // Photo and Logo.
    for (unsigned n = 1; n <= 12; ++n) {
        kernel::FailAllocation(n);
        DWORD count = 0;
        WCHAR** names = BuildCurveNames(printer_, &count);
        kernel::FailAllocation(0);
        if (names == nullptr) {
            sawFailure = true;
            EXPECT_EQ(count, 0u) << "allocation " << n;
        } else {
            // Without the file's image the list falls back to the fixed three.
            EXPECT_TRUE(count == 5 || count == 3) << "allocation " << n << ": " << count;
        }
        // Also called when the list is null, so callers can free the result without testing it.
        FreeCurveNames(names);
        EXPECT_EQ(kernel::LiveLocalBlocks(), live) << "allocation " << n;
    }
    // Guards the test itself: if no injected failure ever cost the list, the loop would have
    // checked nothing about that path.
    EXPECT_TRUE(sawFailure);
}

} // namespace
} // namespace zephra::test
