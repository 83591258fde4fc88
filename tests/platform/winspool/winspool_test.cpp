// The spooler's user-mode calls over the store: opening printers by name
// (names are data, never paths), the level 2 printer record with its
// default device mode, printer data values, the driver record, and two
// processes writing values at once.
#include "platform/base/text.h"
#include "platform/kernel/kernel.h"
#include "platform/spooler/install.h"
#include "platform/spooler/winspool.h"
#include "tests/support/devmode_builder.h"
#include "tests/support/root_fixture.h"
#include "win_error.h"
#include "win_reg.h"
#include "win_spool.h"

#include <cstring>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// Drives the spooler calls against a temporary installation with the printer Zephra, which SetUp
// opens and TearDown closes. Most tests use that open handle and compare what the calls return
// with the store behind them, which they reach through root_.Store(). Calls that fill a buffer are
// made twice, first to learn the size and then to fetch the data. The last test gives up the
// handle, starts two writer processes on the same root and reads their values from the store once
// both have ended.
extern char** environ;

namespace {

using zephra::base::ToUtf16;

class SpoolerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_.InstallPrinter("Zephra");
        ASSERT_TRUE(Open(u"Zephra", &printer_));
    }
    // Runs before root_ is destroyed, so the handle is closed while its installation still exists.
    // The null check serves a test that has already closed the printer itself.
    void TearDown() override {
        if (printer_) {
            ClosePrinter(printer_);
        }
    }
    // Takes the name by value because OpenPrinterW wants a writable string; the copy supplies one.
    static BOOL Open(std::u16string name, HANDLE* h) {
        return OpenPrinterW(name.data(), h, nullptr);
    }
    // Fetches the level 2 record by the usual two calls: the first fails but yields the size, the
    // second fills a buffer of exactly that size. The record's pointers lead into this buffer, so
    // a caller must keep the vector alive while using them.
    std::vector<BYTE> PrinterInfo() {
        DWORD needed = 0;
        EXPECT_FALSE(GetPrinterW(printer_, 2, nullptr, 0, &needed));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
        std::vector<BYTE> buffer(needed);
        EXPECT_TRUE(GetPrinterW(printer_, 2, buffer.data(), needed, &needed));
        return buffer;
    }
    zephra::test::TempRoot root_;
    HANDLE printer_ = nullptr;
};

TEST_F(SpoolerTest, OpenPrinterTakesOnlyNamesOfPrinters) {
    // A second real printer gives the path-climb row something to reach if its name were ever
    // treated as a path.
    root_.InstallPrinter("Other");
    struct Case {
        const char* Name;
        std::u16string Printer;
    } refused[] = {
        {"unknown", u"Nobody"},
        {"key-climb", u"Zephra\\PrinterDriverData"},
        {"path-climb", u"..\\..\\Other"},
        {"slash", u"Zephra/.."},
        {"empty", u""},
        {"control", u"Zeph\nra"},
        {"unpaired-surrogate", std::u16string(u"Zephra") + char16_t(0xD800)},
    };
    for (const Case& c : refused) {
        // A non-null start value makes the null check below prove that the failed call cleared the
        // handle.
        HANDLE h = reinterpret_cast<HANDLE>(1);
        SetLastError(0);
        EXPECT_FALSE(Open(c.Printer, &h)) << c.Name;
        EXPECT_EQ(h, nullptr) << c.Name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PRINTER_NAME)) << c.Name;
    }
    EXPECT_FALSE(OpenPrinterW(nullptr, nullptr, nullptr));
    // The printer name is valid here, so the refusal comes from the datatype, and the error code
    // differs from that of the rows above.
    PRINTER_DEFAULTSW emf = {const_cast<LPWSTR>(u"NT EMF 1.008"), nullptr, PRINTER_ALL_ACCESS};
    HANDLE h = nullptr;
    EXPECT_FALSE(OpenPrinterW(const_cast<LPWSTR>(u"Zephra"), &h, &emf));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATATYPE));
}

TEST_F(SpoolerTest, GetPrinterLevel2IsSizedByAFailingFirstCall) {
    DWORD needed = 0;
    SetLastError(0);
    EXPECT_FALSE(GetPrinterW(printer_, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    ASSERT_GT(needed, sizeof(PRINTER_INFO_2W));
    // One byte short of the reported size, the closest miss there is. The 0xEE fill would show a
    // write at the start of the buffer.
    std::vector<BYTE> small(needed - 1, 0xEE);
    DWORD again = 0;
    EXPECT_FALSE(GetPrinterW(printer_, 2, small.data(), needed - 1, &again));
    EXPECT_EQ(again, needed);
    EXPECT_EQ(small[0], 0xEE) << "a too-small buffer is left alone";
    // An unsupported level is reported as such, even though the buffer is missing too.
    EXPECT_FALSE(GetPrinterW(printer_, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_LEVEL));

    std::vector<BYTE> buffer = PrinterInfo();
    const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
    EXPECT_EQ(std::u16string(info->pPrinterName), u"Zephra");
    EXPECT_EQ(std::u16string(info->pDriverName), ToUtf16(zephra::spooler::kDriverName));
    EXPECT_EQ(std::u16string(info->pDatatype), u"RAW");
    EXPECT_EQ(info->pDevMode, nullptr) << "a new printer has no default device mode";
    // Everything the record points at lies inside the caller's buffer.
    const BYTE* end = buffer.data() + buffer.size();
    for (const LPWSTR s : {info->pPrinterName, info->pPortName, info->pDriverName}) {
        // Strictly greater, because the record itself occupies the start of the buffer and no
        // string can begin there.
        EXPECT_GT(reinterpret_cast<const BYTE*>(s), buffer.data());
        EXPECT_LT(reinterpret_cast<const BYTE*>(s), end);
    }
}

TEST_F(SpoolerTest, SetPrinterStoresTheDefaultDeviceModeButNotAnotherPort) {
    std::vector<BYTE> buffer = PrinterInfo();
    auto* info = reinterpret_cast<PRINTER_INFO_2W*>(buffer.data());
    std::vector<BYTE> dm = zephra::test::DefaultDevmode();
    zephra::test::AsDevmode(dm)->dmCopies = 7;
    // Points outside the record's own buffer, so dm has to outlive the SetPrinterW call.
    info->pDevMode = zephra::test::AsDevmode(dm);
    // The counter is compared with its value just before the call, so earlier calls do not matter.
    const unsigned long calls = zephra::spooler::SetPrinterCalls();
    EXPECT_TRUE(SetPrinterW(printer_, 2, buffer.data(), 0));
    EXPECT_EQ(zephra::spooler::SetPrinterCalls(), calls + 1);
    EXPECT_EQ(root_.Store().GetPrinter("Zephra")->Devmode, dm);

    std::vector<BYTE> back = PrinterInfo();
    auto* again = reinterpret_cast<PRINTER_INFO_2W*>(back.data());
    ASSERT_NE(again->pDevMode, nullptr);
    EXPECT_EQ(std::memcmp(again->pDevMode, dm.data(), dm.size()), 0);

    std::u16string elsewhere = u"/tmp/elsewhere.prn";
    // The record is otherwise as the printer reported it, which leaves the changed port as the
    // reason for the refusal.
    again->pPortName = elsewhere.data();
    EXPECT_FALSE(SetPrinterW(printer_, 2, back.data(), 0));
    EXPECT_EQ(root_.Store().GetPrinter("Zephra")->Devmode, dm) << "nothing of a refused call";
}

TEST_F(SpoolerTest, AStoredDeviceModeThatLiesAboutItsSizeIsNotHandedOut) {
    std::vector<BYTE> dm = zephra::test::DefaultDevmode();
    dm.resize(300); // declares 676 bytes, holds 300
    // Goes straight to the store, past SetPrinterW. GetPrinterW must still succeed for such a
    // record, only with a null device mode.
    root_.Store().SetPrinterDevmode("Zephra", dm);
    std::vector<BYTE> buffer = PrinterInfo();
    EXPECT_EQ(reinterpret_cast<PRINTER_INFO_2W*>(buffer.data())->pDevMode, nullptr);
}

TEST_F(SpoolerTest, PrinterDataFollowsTheSizingContract) {
    std::u16string name = u"Language";
    // Three UTF-16 letters and a terminator, two bytes each in little-endian order: 8 bytes in
    // all.
    const BYTE deu[] = {'D', 0, 'E', 0, 'U', 0, 0, 0};
    EXPECT_EQ(SetPrinterDataW(printer_, name.data(), REG_SZ, const_cast<BYTE*>(deu), 8),
              static_cast<DWORD>(ERROR_SUCCESS));
    DWORD type = 0, needed = 0;
    BYTE four[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(GetPrinterDataW(printer_, name.data(), &type, four, 4, &needed),
              static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(needed, 8u);
    EXPECT_EQ(four[0], 0xEE);
    BYTE eight[8];
    EXPECT_EQ(GetPrinterDataW(printer_, name.data(), &type, eight, 8, &needed),
              static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(std::memcmp(eight, deu, 8), 0);
    std::u16string missing = u"Missing";
    EXPECT_EQ(GetPrinterDataW(printer_, missing.data(), &type, eight, 8, &needed),
              static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The printer data calls return their error as the result, so no GetLastError is needed here.
    EXPECT_EQ(SetPrinterDataW(nullptr, name.data(), REG_SZ, eight, 8),
              static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(SpoolerTest, DriverRecordAndDirectory) {
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterDriverW(printer_, nullptr, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::vector<BYTE> buffer(needed);
    ASSERT_TRUE(GetPrinterDriverW(printer_, nullptr, 2, buffer.data(), needed, &needed));
    const auto* info = reinterpret_cast<const DRIVER_INFO_2W*>(buffer.data());
    EXPECT_EQ(info->cVersion, 3u);
    EXPECT_EQ(std::u16string(info->pDataFile),
              u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zephraq7.ini");
    EXPECT_TRUE(std::filesystem::exists(root_.Host(info->pDataFile)));

    // Room for 8 characters, or 16 bytes, while the directory below takes 38 characters with its
    // terminator.
    WCHAR dir[8];
    EXPECT_FALSE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1, reinterpret_cast<LPBYTE>(dir),
                                            sizeof dir, &needed));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The size is reported in bytes, hence the halving to get UTF-16 units.
    std::vector<WCHAR> full(needed / 2);
    ASSERT_TRUE(GetPrinterDriverDirectoryW(nullptr, nullptr, 1,
                                           reinterpret_cast<LPBYTE>(full.data()), needed, &needed));
    EXPECT_EQ(std::u16string(full.data()), u"C:\\Windows\\System32\\spool\\drivers\\x64");
}

// Two processes store values in the same printer at the same time: every
// value of both arrives.
TEST_F(SpoolerTest, TwoProcessesWritingAtOnceLoseNoValue) {
    ClosePrinter(printer_);
    // Keeps TearDown from closing the handle a second time.
    printer_ = nullptr;
    zephra::spooler::Store::ResetShared();
    constexpr int kCount = 150;
    const std::string root = root_.Path().string();
    const std::string count = std::to_string(kCount);
    std::vector<pid_t> pids;
    for (const char* prefix : {"A", "B"}) {
        // The order is the one the writer expects: root, printer, prefix, count. The array borrows
        // the strings' memory, so root and count are held in named variables, and posix_spawn
        // needs the null at the end.
        const char* argv[] = {ZEPHRA_DATA_WRITER, root.c_str(), "Zephra", prefix,
                              count.c_str(),      nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, ZEPHRA_DATA_WRITER, nullptr, nullptr,
                              const_cast<char* const*>(argv), environ),
                  0);
        pids.push_back(pid);
    }
    // Waiting starts only after both writers have been spawned, so that they can overlap; the
    // store is read once both are done.
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The exit status means something only after a normal exit, so WIFEXITED is tested first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer " << pid;
    }
    auto& store = root_.Store();
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < kCount; ++i) {
            // The names run from A0 to A149 and from B0 to B149, 300 values in total.
            const std::string name = prefix + std::to_string(i);
            const auto v = store.GetData("Zephra", name);
            ASSERT_TRUE(v.has_value()) << name << " was lost";
            DWORD d = 0;
            std::memcpy(&d, v->Data.data(), 4);
            EXPECT_EQ(d, static_cast<DWORD>(i)) << name;
        }
    }
}

} // namespace
