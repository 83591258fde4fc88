// CheckFppValue, observed on both layers: the spooler's view (what the
// renderer reads) and the printer's registry key.
#include "tests/ui/ui_fixture.h"
#include "ui/entry/printer_data.h"

namespace zephra::test {
namespace {

// Tests how CheckFppValue brings the "FPP" value in the spooler's store and the one under the
// printer's registry key into line. Set prepares both places, the check runs on an open printer
// handle, and Get reads both back as Layers, where an empty optional means no usable value. Here
// the two places are independent: writing one leaves the other alone, so a case can start with
// them different.
struct Layers {
    std::optional<DWORD> Registry;
    std::optional<DWORD> Spooler;
};

std::string Show(const std::optional<DWORD>& v) {
    return v ? std::to_string(*v) : std::string("none");
}

class FppTest : public UiTest {
  protected:
    std::u16string Key(const std::string& printer) {
        return u"System\\CurrentControlSet\\control\\Print\\Printers\\" + base::ToUtf16(printer) +
               u"\\PrinterDriverData";
    }
    void Set(const std::string& printer, const Layers& l, DWORD registryType = REG_DWORD) {
        if (l.Spooler) {
            root_.Store().SetData(printer, "FPP", {REG_DWORD, Dword(*l.Spooler)});
        }
        if (l.Registry) {
            HKEY key = nullptr;
            ASSERT_EQ(
                RegOpenKeyExW(HKEY_LOCAL_MACHINE, Key(printer).c_str(), 0, KEY_ALL_ACCESS, &key),
                ERROR_SUCCESS);
            const std::vector<BYTE> bytes = Dword(*l.Registry);
            // Only the type tag varies; the four bytes stay the same. The "key-not-a-dword" row
            // therefore stores the number 45 marked as REG_SZ.
            RegSetValueExW(key, u"FPP", 0, registryType, bytes.data(), 4);
            RegCloseKey(key);
        }
    }
    Layers Get(const std::string& printer) {
        Layers l;
        if (const auto v = root_.Store().GetData(printer, "FPP")) {
            DWORD d = 0;
            std::memcpy(&d, v->Data.data(), 4);
            l.Spooler = d;
        }
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Key(printer).c_str(), 0, KEY_READ, &key) ==
            ERROR_SUCCESS) {
            DWORD type = 0, d = 0, size = 4;
            // A value of another type counts as absent, so reading 9 back in the "key-not-a-dword"
            // row also proves that the type became REG_DWORD.
            if (RegQueryValueExW(key, u"FPP", nullptr, &type, reinterpret_cast<LPBYTE>(&d),
                                 &size) == ERROR_SUCCESS &&
                type == REG_DWORD) {
                l.Registry = d;
            }
            RegCloseKey(key);
        }
        return l;
    }
};

struct FppCase {
    const char* Name;
    Layers Before;
    DWORD RegistryType;
    Layers After;
};

TEST_F(FppTest, NegativeOrMissingRegistryValuesAreRepublishedThroughTheSpooler) {
    // Values are judged as signed, so 0xFFFFFFFF is -1 and 0xFFFFFFFB is -5. From {-1, 7} the
    // negative key gives way to the spooler's 7, ending as {7, 7}. From {-5, none} there is no
    // spooler value to take, and -5 ends up in both places. With nothing in either place, nothing
    // is created.
    const FppCase cases[] = {
        {"missing", {}, REG_DWORD, {}},
        {"45-left-alone", {45, 45}, REG_DWORD, {45, 45}},
        // A non-negative key value stops the check before the spooler is read.
        {"key-45-spooler-50", {45, 50}, REG_DWORD, {45, 50}},
        {"zero-is-not-negative", {0, 7}, REG_DWORD, {0, 7}},
        {"0xFFFFFFFF", {0xFFFFFFFF, 0xFFFFFFFF}, REG_DWORD, {0xFFFFFFFF, 0xFFFFFFFF}},
        {"negative-key-spooler-wins", {0xFFFFFFFF, 7}, REG_DWORD, {7, 7}},
        {"spooler-only", {std::nullopt, 45}, REG_DWORD, {45, 45}},
        {"key-only-negative", {0xFFFFFFFB, std::nullopt}, REG_DWORD, {0xFFFFFFFB, 0xFFFFFFFB}},
        {"key-not-a-dword", {45, 9}, REG_SZ, {9, 9}},
    };
    for (const FppCase& c : cases) {
        // The rows share one printer, so both places are emptied first. The delete result is not
        // checked, because the value may well be absent.
        root_.Store().DeleteData(kPrinter, "FPP");
        HKEY key = nullptr;
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, Key(kPrinter).c_str(), 0, KEY_ALL_ACCESS, &key);
        RegDeleteValueW(key, u"FPP");
        RegCloseKey(key);
        Set(kPrinter, c.Before, c.RegistryType);

        CheckFppValue(printer_, u"Zephra");
        const Layers after = Get(kPrinter);
        EXPECT_EQ(after.Registry, c.After.Registry)
            << c.Name << ": registry got " << Show(after.Registry) << ", expected "
            << Show(c.After.Registry);
        EXPECT_EQ(after.Spooler, c.After.Spooler)
            << c.Name << ": spooler got " << Show(after.Spooler) << ", expected "
            << Show(c.After.Spooler);
    }
}

// The device mode holds only the first 31 characters of a long name, which
// may be the whole name of another printer: that printer's value is never
// touched.
TEST_F(FppTest, ALongNameChecksItsOwnKeyOnly) {
    // dmDeviceName has room for 32 characters including the terminator, hence 31.
    const std::string shortName(31, 'P');
    const std::string longName = shortName + "-second-floor";
    root_.InstallPrinter(shortName);
    root_.InstallPrinter(longName);
    // Negative in the key with a different spooler value: a check that went to this printer by
    // mistake would turn the key into 3.
    Set(shortName, {0xFFFFFFFF, 3});
    Set(longName, {std::nullopt, 45});
    HANDLE longPrinter = OpenByName(longName);
    ASSERT_NE(longPrinter, nullptr);
    const std::u16string cut = base::ToUtf16(shortName);
    // The handle belongs to the long name while the text is only its first 31 characters, so the
    // right key can't be found from the text alone.
    CheckFppValue(longPrinter, cut.c_str());
    ClosePrinter(longPrinter);
    EXPECT_EQ(Get(longName).Registry, std::optional<DWORD>(45)) << "its own value re-published";
    EXPECT_EQ(Get(shortName).Registry, std::optional<DWORD>(0xFFFFFFFF)) << "the other's kept";
    EXPECT_EQ(Get(shortName).Spooler, std::optional<DWORD>(3));
}

TEST_F(FppTest, ANameThatIsNotThePrintersChangesNothing) {
    root_.InstallPrinter("Other");
    // With a matching name this state would end as {45, 45}, so a registry value that is still
    // missing shows that the check stopped.
    Set(kPrinter, {std::nullopt, 45});
    // "Other" is installed, so what stops the check is the mismatch with the handle, not an
    // unknown name.
    CheckFppValue(printer_, u"Other");
    EXPECT_EQ(Get(kPrinter).Registry, std::nullopt);
}

} // namespace
} // namespace zephra::test
