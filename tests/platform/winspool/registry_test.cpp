// The registry layer behind printer data: the printers' keys, the two
// layers kept apart, and keys that go with their printer.
#include "platform/spooler/registry.h"
#include "tests/support/root_fixture.h"
#include "win_error.h"
#include "win_reg.h"
#include "win_spool.h"

#include <gtest/gtest.h>

namespace {

// Runs registry calls against a temporary installation in which SetUp has installed one printer,
// Zephra. The first test opens a table of paths under HKEY_LOCAL_MACHINE and compares the status
// and the handle. The second writes through a spooler handle and through a key handle in turn,
// reading back from both sides to show where the two views agree and where they part. The last
// works on the store directly, removing the printer and installing it again.
constexpr const char16_t* kKey = u"System\\CurrentControlSet\\control\\Print\\Printers\\Zephra\\"
                                 u"PrinterDriverData";

class RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override { root_.InstallPrinter("Zephra"); }
    zephra::test::TempRoot root_;
};

TEST_F(RegistryTest, OnlyPrinterKeysExist) {
    struct Case {
        const char* Name;
        const char16_t* Path;
        LSTATUS Expected;
    } cases[] = {
        {"driver-data", kKey, ERROR_SUCCESS},
        {"any-case", u"SYSTEM\\currentcontrolset\\Control\\PRINT\\printers\\Zephra", ERROR_SUCCESS},
        {"unknown-printer",
         u"System\\CurrentControlSet\\Control\\Print\\Printers\\Nobody\\PrinterDriverData",
         ERROR_FILE_NOT_FOUND},
        {"deeper", u"System\\CurrentControlSet\\Control\\Print\\Printers\\Zephra\\A\\B",
         ERROR_FILE_NOT_FOUND},
        {"climb", u"System\\CurrentControlSet\\Control\\Print\\Printers\\..\\Zephra",
         ERROR_FILE_NOT_FOUND},
        {"elsewhere", u"Software\\Tovalen", ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Reset for each row, so a refused open must leave the handle null for the check below to
        // hold.
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, c.Path, 0, KEY_READ, &key), c.Expected)
            << c.Name;
        EXPECT_EQ(key != nullptr, c.Expected == ERROR_SUCCESS) << c.Name;
        if (key) {
            RegCloseKey(key);
        }
    }
}

TEST_F(RegistryTest, SpoolerWritesBothLayersRegistryCallsOnlyTheKey) {
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"Zephra"), &printer, nullptr));
    DWORD value = 45;
    EXPECT_EQ(SetPrinterDataW(printer, const_cast<LPWSTR>(u"FPP"), REG_DWORD,
                              reinterpret_cast<LPBYTE>(&value), 4),
              static_cast<DWORD>(ERROR_SUCCESS));
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    DWORD type = 0, read = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(key, u"FPP", nullptr, &type, reinterpret_cast<LPBYTE>(&read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(read, 45u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));

    // Deleting from the key leaves the spooler's view as it was.
    EXPECT_EQ(RegDeleteValueW(key, u"FPP"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"FPP"), ERROR_FILE_NOT_FOUND);
    // The query writes the size back through this pointer, so the room of four bytes is stated
    // again before the next call.
    size = 4;
    EXPECT_EQ(RegQueryValueExW(key, u"FPP", nullptr, &type, reinterpret_cast<LPBYTE>(&read), &size),
              ERROR_FILE_NOT_FOUND);
    DWORD needed = 0;
    EXPECT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(u"FPP"), &type,
                              reinterpret_cast<LPBYTE>(&read), 4, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));

    // And a registry write does not reach the spooler's view.
    DWORD other = 7;
    EXPECT_EQ(RegSetValueExW(key, u"OnlyInKey", 0, REG_DWORD, reinterpret_cast<BYTE*>(&other), 4),
              ERROR_SUCCESS);
    EXPECT_EQ(GetPrinterDataW(printer, const_cast<LPWSTR>(u"OnlyInKey"), &type,
                              reinterpret_cast<LPBYTE>(&read), 4, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // Two bytes of room for a four-byte value: the query must refuse with ERROR_MORE_DATA and
    // report the full size, 4.
    size = 2;
    EXPECT_EQ(
        RegQueryValueExW(key, u"OnlyInKey", nullptr, &type, reinterpret_cast<LPBYTE>(&read), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    RegCloseKey(key);
    // The first close ended the handle's life, so closing it again must be reported as an invalid
    // handle.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    ClosePrinter(printer);
}

TEST_F(RegistryTest, KeysGoWithTheirPrinter) {
    auto& store = root_.Store();
    // The bytes are the number 1 as a little-endian DWORD.
    zephra::spooler::DataValue v{REG_DWORD, {1, 0, 0, 0}};
    ASSERT_TRUE(zephra::spooler::SetRegistryValue(store, "Zephra", "PrinterDriverData", "FPP", v));
    ASSERT_TRUE(store.RemovePrinter("Zephra"));
    // Without a printer of that name the lookup below could fail merely because the printer is
    // missing. With it back, an empty result shows that removal took the values along.
    root_.InstallPrinter("Zephra");
    EXPECT_FALSE(zephra::spooler::GetRegistryValue(store, "Zephra", "PrinterDriverData", "FPP"))
        << "a new printer of the same name starts without the old one's values";
}

} // namespace
