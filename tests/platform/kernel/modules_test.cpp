// String resources of a module, the module loader's refusals, and fonts.
#include "platform/kernel/kernel.h"
#include "platform/user/host.h"
#include "win_error.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

// String resources are registered as a linked module and read back through LoadString, with checks
// on length, truncation and code page. The loader is then given paths and handles that are no
// module, and a font is followed from creation to its second deletion. The string table is static,
// so the pointer handed out by the read-only form can be compared with the table's own text.
const ZEPHRA_STRING_RESOURCE kStrings[] = {
    {70, u"Card feeder"}, {557, u"CR-80 Edge to Edge"}, {600, u"Caf\u00E9 \u20AC"}};
// The count must match the number of entries in kStrings.
const ZEPHRA_RESOURCES kResources = {3, kStrings};

// Every test gets a freshly registered module, released again afterwards, so no handle outlives
// its test.
class StringsTest : public ::testing::Test {
  protected:
    void SetUp() override { module_ = zephra::kernel::RegisterLinkedModule(&kResources); }
    void TearDown() override { zephra::kernel::ReleaseLinkedModule(module_); }
    HMODULE module_ = nullptr;
};

TEST_F(StringsTest, LoadStringCopiesCutsAndTerminates) {
    WCHAR out[64];
    EXPECT_EQ(LoadStringW(module_, 70, out, 64), 11);
    EXPECT_EQ(std::u16string(out), u"Card feeder");
    // The size counts the terminator: room for 6 holds the 5 characters of "CR-80" and a null.
    EXPECT_EQ(LoadStringW(module_, 557, out, 6), 5);
    EXPECT_EQ(std::u16string(out), u"CR-80");
    std::fill(std::begin(out), std::end(out), u'#');
    EXPECT_EQ(LoadStringW(module_, 71, out, 64), 0) << "no such string";
    const WCHAR* text = nullptr;
    // With a size of 0 the buffer argument is taken as the place to store a pointer, hence the
    // cast of &text; nothing is copied.
    EXPECT_EQ(LoadStringW(module_, 70, reinterpret_cast<LPWSTR>(&text), 0), 11);
    EXPECT_EQ(text, kStrings[0].Text) << "the read-only form gives the text itself";

    char ansi[16];
    // Six characters give six bytes, since the accented letter and the euro sign each take one
    // byte in Windows-1252.
    EXPECT_EQ(LoadStringA(module_, 600, ansi, 16), 6);
    EXPECT_STREQ(ansi, "Caf\xE9 \x80");
    EXPECT_EQ(LoadStringW(reinterpret_cast<HINSTANCE>(&out), 70, out, 64), 0)
        << "not a module handle";
}

TEST(Loader, RefusesWhatIsNotAModule) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(u"C:\\Windows\\System32\\none.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(LoadLibraryW(u"relative.dll"), nullptr);
    int stray = 0;
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&stray)));
    EXPECT_EQ(GetProcAddress(reinterpret_cast<HMODULE>(&stray), "DllMain"), nullptr);
}

TEST(Fonts, KeepTheirDescriptionUntilDeleted) {
    const size_t live = zephra::user::LiveFonts();
    // Zeroed in full, because the memcmp below also compares the unused tail of the face name.
    LOGFONTW lf{};
    lf.lfHeight = -11;
    lf.lfWeight = FW_NORMAL;
    // Five letters and the terminator, at 2 bytes each, make 12.
    std::memcpy(lf.lfFaceName, u"Arial", 12);
    HFONT font = CreateFontIndirectW(&lf);
    ASSERT_NE(font, nullptr);
    LOGFONTW back{};
    EXPECT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof back));
    EXPECT_EQ(std::memcmp(&back, &lf, sizeof lf), 0);
    EXPECT_EQ(zephra::user::LiveFonts(), live + 1);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_FALSE(DeleteObject(font));
    EXPECT_EQ(zephra::user::LiveFonts(), live);
}

} // namespace
