// Code page conversions and profile files, as tables: each row names the
// case and says what came and what was expected when it fails.
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "tests/support/root_fixture.h"
#include "win_error.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// The tests convert text between the ANSI code page, UTF-8 and UTF-16, then read profile files
// through GetPrivateProfileStringW. Tables drive the plain cases, and separate tests cover buffer
// sizes, failures and where a file is looked for. Output buffers and flags are often preset to a
// value the call should not produce, so that an untouched result shows up. The profile tests first
// write their file into a temporary root, which the Windows path then leads to.
struct AnsiCase {
    const char* Name;
    std::string Ansi;
    std::u16string Wide;
};

// Each row is converted in both directions, so a byte and its character must map to each other.
// Byte 0x81, which the code page leaves unassigned, passes through as U+0081.
TEST(CodePage, AnsiIsWindows1252BothWays) {
    const AnsiCase cases[] = {
        {"ascii", "Card", u"Card"},
        {"euro", "\x80", u"\u20AC"},
        {"latin1", "\xE9\xFC", u"\u00E9\u00FC"},
        {"quotes", "\x93\x94", u"\u201C\u201D"},
        {"unassigned-0x81", "\x81", u"\u0081"},
    };
    for (const AnsiCase& c : cases) {
        WCHAR wide[16] = {};
        // The length is given explicitly, so no terminator is converted or counted, and the result
        // is built from n.
        const int n = MultiByteToWideChar(CP_ACP, 0, c.Ansi.data(), static_cast<int>(c.Ansi.size()),
                                          wide, 16);
        // A failure gives an empty string here, since a negative n cast to size_t would become a
        // huge length.
        EXPECT_EQ(std::u16string(wide, static_cast<size_t>(n > 0 ? n : 0)), c.Wide)
            << c.Name << ": to wide";
        char narrow[16] = {};
        // Starts TRUE, so FALSE afterwards shows that the call set it.
        BOOL lossy = TRUE;
        const int m = WideCharToMultiByte(CP_ACP, 0, c.Wide.data(), static_cast<int>(c.Wide.size()),
                                          narrow, 16, nullptr, &lossy);
        EXPECT_EQ(std::string(narrow, static_cast<size_t>(m > 0 ? m : 0)), c.Ansi)
            << c.Name << ": to ANSI";
        EXPECT_FALSE(lossy) << c.Name;
    }
}

TEST(CodePage, CountsSizesAndFailures) {
    // -1 takes the terminator along; a size of 0 asks for the size.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "DEU", -1, nullptr, 0), 4);
    // "DEU" with its terminator needs 4 characters and there is room for 2; the x marks show
    // whether anything was written before the failure.
    WCHAR two[2] = {u'x', u'x'};
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "DEU", -1, two, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(two[0], u'x') << "a failed conversion writes nothing";

    char out[8] = {};
    BOOL lossy = FALSE;
    // Omega has no place in Windows-1252, so it becomes the default character '?' and the loss is
    // reported.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a\u03A9", 2, out, 8, nullptr, &lossy), 2);
    EXPECT_STREQ(out, "a?");
    EXPECT_TRUE(lossy);
    // The euro sign takes 3 bytes in UTF-8, and -1 adds the terminator, which makes 4.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20AC", -1, out, 8, nullptr, nullptr), 4);
    EXPECT_STREQ(out, "\xE2\x82\xAC");
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(1234, 0, "x", 1, two, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

class ProfileTest : public ::testing::Test {
  protected:
    // Binary mode keeps the CR LF pairs and the raw bytes as given. The stream is a temporary, so
    // the file is flushed and closed by the end of the statement, before any test reads it.
    void Write(const std::u16string& windowsPath, const std::string& bytes) {
        const auto host = root_.Host(windowsPath);
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host, std::ios::binary) << bytes;
    }
    zephra::test::TempRoot root_;
};

// Size counts characters with the terminator and must not exceed the 64 of the test's buffer. A
// null Key asks for the section's key names, and a null Section for the section names.
struct ProfileCase {
    const char* Name;
    std::string File;
    const char16_t* Section;
    const char16_t* Key;
    const char16_t* Default;
    DWORD Size;
    std::u16string Expected;
};

TEST_F(ProfileTest, ReadsKeysAsThePlatformDoes) {
    const std::string ini = "; comment\r\n"
                            "Stray=before any section\r\n"
                            "[Config]\r\n"
                            "  Language = DEUT  \r\n"
                            "About=\"Quoted text\"\r\n"
                            "Empty=\r\n"
                            "NoEquals\r\n"
                            "[ Other ]\r\n"
                            "Language=FRA\r\n"
                            "Name=Caf\xE9\r\n";
    // A size of 4 leaves room for "DEU" and its null. The lists hold nulls inside, so their
    // lengths are spelled out: 9 + 6 + 6 + 9 = 30 for the keys and 7 + 6 = 13 for the sections.
    // The UTF-16 file needs its 16 for the same reason.
    const ProfileCase cases[] = {
        {"found", ini, u"Config", u"Language", u"ENG", 16, u"DEUT"},
        {"case-insensitive", ini, u"CONFIG", u"language", u"ENG", 16, u"DEUT"},
        {"cut-to-room", ini, u"Config", u"Language", u"ENG", 4, u"DEU"},
        {"quotes-dropped", ini, u"Config", u"About", u"", 64, u"Quoted text"},
        {"empty-value-is-found", ini, u"Config", u"Empty", u"ENG", 16, u""},
        {"missing-key-default", ini, u"Config", u"Missing", u"ENG", 16, u"ENG"},
        {"default-loses-trailing-blanks", ini, u"Config", u"Missing", u"ENG  ", 16, u"ENG"},
        {"null-default-is-empty", ini, u"Config", u"Missing", nullptr, 16, u""},
        {"trimmed-section", ini, u"Other", u"Language", u"ENG", 16, u"FRA"},
        {"ansi-text", ini, u"Other", u"Name", u"", 16, u"Caf\u00E9"},
        {"no-section-default", "Language=DEU\n", u"Config", u"Language", u"ENG", 16, u"ENG"},
        {"utf16-file", std::string("\xFF\xFE[\0C\0]\0\n\0K\0=\0\xAC\x20", 16), u"C", u"K", u"", 16,
         u"\u20AC"},
        {"key-list", ini, u"Config", nullptr, u"", 64,
         std::u16string(u"Language\0About\0Empty\0NoEquals\0", 30)},
        {"section-list", ini, nullptr, nullptr, u"", 64, std::u16string(u"Config\0Other\0", 13)},
    };
    for (const ProfileCase& c : cases) {
        // Rewritten for every row, because some rows bring a file of their own.
        Write(u"C:\\data\\test.ini", c.File);
        WCHAR out[64];
        std::fill(std::begin(out), std::end(out), u'#');
        const DWORD n = GetPrivateProfileStringW(c.Section, c.Key, c.Default, out, c.Size,
                                                 u"C:\\data\\test.ini");
        // Built from the returned length and not up to the first null, which would cut a list
        // after its first name.
        EXPECT_EQ(std::u16string(out, n), c.Expected)
            << c.Name << ": got \"" << zephra::base::ToUtf8(std::u16string(out, n))
            << "\", expected \"" << zephra::base::ToUtf8(c.Expected) << "\"";
        EXPECT_EQ(out[n], 0) << c.Name << ": terminated";
    }
}

TEST_F(ProfileTest, MissingFileGivesTheDefaultAndABareNameIsInTheWindowsDirectory) {
    WCHAR out[8];
    EXPECT_EQ(GetPrivateProfileStringW(u"Config", u"Language", u"ENG", out, 8, u"C:\\none.ini"),
              3u);
    EXPECT_EQ(std::u16string(out), u"ENG");
    // Written by its full path, then asked for below by its bare name.
    Write(u"C:\\Windows\\PRNSETQ7.CFG", "[Config]\nAbout=From the Windows directory\n");
    WCHAR about[64];
    GetPrivateProfileStringW(u"Config", u"About", u"", about, 64, u"PRNSETQ7.CFG");
    EXPECT_EQ(std::u16string(about), u"From the Windows directory");
}

} // namespace
