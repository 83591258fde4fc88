// The spooler store and printer data as a driver reads them.
#include "platform/spooler/install.h"
#include "platform/spooler/printer.h"
#include "tests/support/root_fixture.h"
#include "win_ddi.h"
#include "win_error.h"

#include <gtest/gtest.h>

namespace {

using namespace zephra;

TEST(Store, PrintersAndTheirDataValues) {
    test::TempRoot root;
    root.InstallPrinter("Front desk");
    root.InstallPrinter("Back office");
    spooler::Store& store = root.Store();
    EXPECT_EQ(store.ListPrinters().size(), 2u);
    // The printer installed first is the default, and installing the second does not take that
    // over.
    EXPECT_EQ(store.DefaultPrinter().value_or(""), "Front desk");
    EXPECT_TRUE(store.SetDefaultPrinter("Back office"));
    EXPECT_EQ(store.DefaultPrinter().value_or(""), "Back office");

    // The value is stored as raw bytes, low byte first, so {45, 0, 0, 0} reads back as the DWORD
    // 45.
    ASSERT_TRUE(store.SetData("Front desk", "FPP", {spooler::kRegDword, {45, 0, 0, 0}}));
    HANDLE h = spooler::OpenPrinterHandle("Front desk");
    ASSERT_NE(h, nullptr);
    DWORD type = 0, needed = 0, value = 0;
    WCHAR fpp[] = u"FPP";
    EXPECT_EQ(EngGetPrinterData(h, fpp, &type, reinterpret_cast<BYTE*>(&value), 4, &needed), 0u);
    EXPECT_EQ(value, 45u);
    EXPECT_EQ(type, spooler::kRegDword);
    // A buffer of 2 bytes is too small for the value. The call reports that and sets needed to the
    // full size, 4, so a caller can try again with enough room.
    EXPECT_EQ(EngGetPrinterData(h, fpp, &type, reinterpret_cast<BYTE*>(&value), 2, &needed),
              static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(needed, 4u);
    WCHAR missing[] = u"Language";
    // The type pointer may be null when the caller doesn't want the type.
    EXPECT_EQ(EngGetPrinterData(h, missing, nullptr, reinterpret_cast<BYTE*>(&value), 4, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The other printer's values are its own.
    HANDLE other = spooler::OpenPrinterHandle("Back office");
    EXPECT_NE(EngGetPrinterData(other, fpp, nullptr, reinterpret_cast<BYTE*>(&value), 4, &needed),
              0u);
    // Reads can be made to fail on purpose.
    spooler::FailPrinterDataRead(1);
    // The switch above was set to 1, so the next read fails and the one after it works again.
    EXPECT_NE(EngGetPrinterData(h, fpp, nullptr, reinterpret_cast<BYTE*>(&value), 4, &needed), 0u);
    EXPECT_EQ(EngGetPrinterData(h, fpp, nullptr, reinterpret_cast<BYTE*>(&value), 4, &needed), 0u);
    spooler::ClosePrinterHandle(h);
    spooler::ClosePrinterHandle(other);

    // Removing a printer takes its data values along, and its name can no longer be opened.
    EXPECT_TRUE(store.RemovePrinter("Front desk"));
    EXPECT_FALSE(store.GetData("Front desk", "FPP"));
    EXPECT_EQ(spooler::OpenPrinterHandle("Front desk"), nullptr);
}

TEST(Store, PrinterNamesAreDataNotPaths) {
    test::TempRoot root;
    // These are an empty name, a backslash, a comma, a slash and a control character. Each must be
    // refused with a message.
    for (const char* bad : {"", "a\\b", "a,b", "../x", "tab\there"}) {
        std::string error;
        EXPECT_FALSE(root.Store().AddPrinter({bad, "", "d", {}, false}, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    // Quotes and SQL text are just characters of a name.
    std::string error;
    EXPECT_TRUE(
        root.Store().AddPrinter({"x'); DROP TABLE printers; --", "", "d", {}, false}, &error));
    // One printer in the list shows that the SQL text was stored as a plain name, and that none of
    // the refused names above left a row.
    EXPECT_EQ(root.Store().ListPrinters().size(), 1u);
    // The limit of 220 is in characters, not in UTF-8 bytes.
    std::string accented;
    // 220 of these take 440 bytes in UTF-8 and must still fit. One more character, accented or
    // plain, makes 221 and is refused.
    for (int i = 0; i < 220; ++i) {
        accented += "\xC3\xA9"; // e acute
    }
    EXPECT_TRUE(root.Store().AddPrinter({accented, "", "d", {}, false}, &error)) << error;
    EXPECT_FALSE(root.Store().AddPrinter({accented + "e", "", "d", {}, false}, &error));
    EXPECT_FALSE(root.Store().AddPrinter({std::string(221, 'e'), "", "d", {}, false}, &error));
}

TEST(Store, FirstUseMakesADefaultPrinter) {
    test::TempRoot root;
    std::string error;
    // Starting from an empty root, this one call has to create the printer, make it the default,
    // register the driver and put its files in place.
    ASSERT_TRUE(spooler::EnsureDefaultPrinter(root.Store(), test::BuiltDrivers(), &error)) << error;
    EXPECT_EQ(root.Store().DefaultPrinter().value_or(""), "Zephra");
    const auto driver = root.Store().GetDriver(spooler::kDriverName);
    // This must be fatal, because the result is dereferenced next.
    ASSERT_TRUE(driver);
    EXPECT_EQ(driver->DriverPath, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zephraq7.dll");
    EXPECT_TRUE(std::filesystem::exists(
        root.Host(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zpfile.dll")));
    // A second call leaves the store as it is.
    ASSERT_TRUE(spooler::EnsureDefaultPrinter(root.Store(), test::BuiltDrivers(), &error));
    // The count stays at 1, so the call can be repeated at every start without adding a second
    // printer.
    EXPECT_EQ(root.Store().ListPrinters().size(), 1u);
}

} // namespace
