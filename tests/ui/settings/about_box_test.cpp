// The About box, the Status Monitor dialog and the status monitor link,
// run on the window system as the option trees open them, and the bitmap
// files and preview imaging of the dialogs.
#include "platform/base/root.h"
#include "platform/user/host.h"
#include "tests/ui/ui_fixture.h"
#include "ui/entry/sheet_data.h"
#include "ui/settings/about_box.h"
#include "ui/settings/dib.h"
#include "ui/settings/monitor_link.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace zephra::test {
namespace {

namespace fs = std::filesystem;
// Drives the settings dialogs from outside, then checks the bitmap loader and the preview
// adjustment. A dialog runs modally on its own thread: Open waits for it to become active, the
// test clicks or closes it, and Finish joins the thread before its result is read. For the monitor
// link, FakeMonitor runs a window on another thread and logs the messages that reach it. The
// bitmap tests write bytes to disk, load them into global memory blocks and inspect those; a block
// that is not freed makes the tear-down fail.
constexpr int kWait = 5000;

// A bitmap file written byte for byte: an optional file header, a header
// of the given size, a colour table and the bits.
std::vector<BYTE> BitmapFile(bool fileHeader, DWORD headerSize, LONG width, LONG height, WORD bits,
                             const std::vector<BYTE>& table, const std::vector<BYTE>& pixels,
                             DWORD imageSize) {
    // The info header is built first, because the file header in front of it needs its final size.
    std::vector<BYTE> info;
    // Appends x as n bytes, lowest first. Shifting a 64-bit value by 64 or more is undefined, so
    // bytes past the eighth are written as plain zeros; the 16-byte run below depends on that.
    auto put = [](std::vector<BYTE>& v, uint64_t x, int n) {
        for (int i = 0; i < n; ++i) {
            v.push_back(i < 8 ? static_cast<BYTE>(x >> (8 * i)) : 0);
        }
    };
    put(info, headerSize, 4);
    // The old core header has 16-bit sizes and ends after the bit count: 4 + 2 + 2 + 2 + 2 = 12
    // bytes.
    if (headerSize == 12) {
        put(info, static_cast<uint64_t>(width), 2);
        put(info, static_cast<uint64_t>(height), 2);
        put(info, 1, 2);
        put(info, bits, 2);
    } else {
        put(info, static_cast<uint32_t>(width), 4);
        put(info, static_cast<uint32_t>(height), 4);
        put(info, 1, 2);
        put(info, bits, 2);
        // Compression 0, plain uncompressed rows.
        put(info, 0, 4);
        put(info, imageSize, 4);
        // Resolution and colour counts, all zero, bring the header to 40 bytes. A larger
        // headerSize is then padded with zeros; one below 40 other than 12 would cut fields off.
        put(info, 0, 16);
        info.resize(headerSize, 0);
    }
    std::vector<BYTE> f;
    if (fileHeader) {
        f = {'B', 'M'};
        // The total file size, and two lines down the offset of the pixels. For FourColours that
        // is 14 + 40 + 16 = 70 and 54.
        put(f, 14 + info.size() + table.size() + pixels.size(), 4);
        put(f, 0, 4);
        put(f, 14 + info.size() + table.size(), 4);
    }
    f.insert(f.end(), info.begin(), info.end());
    f.insert(f.end(), table.begin(), table.end());
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

// A 24-bit bottom-up bitmap of 2 x 2 pixels: red, green above blue, white.
std::vector<BYTE> FourColours() {
    // Rows are stored bottom first and each pixel as blue, green, red. Two pixels take 6 bytes,
    // and two zeros pad the row to a multiple of four.
    const std::vector<BYTE> pixels = {0xFF, 0, 0,    0xFF, 0xFF, 0xFF, 0, 0,  // blue, white
                                      0,    0, 0xFF, 0,    0xFF, 0,    0, 0}; // red, green
    return BitmapFile(true, 40, 2, 2, 24, {}, pixels, 0);
}

class AboutBoxTest : public UiTest {
  protected:
    // The base class goes first, since it provides the printer and module used here. Dialogs
    // receive the address of settings_, so it and the sheet must stay alive as long as a dialog
    // runs.
    void SetUp() override {
        UiTest::SetUp();
        sheet_ = CreateSheetData(printer_, nullptr);
        ASSERT_NE(sheet_, nullptr);
        settings_.Instance = module_;
        settings_.Sheet = sheet_;
        settings_.Font = sheet_->DialogFont;
    }
    void TearDown() override {
        // The dialog thread goes before the sheet, which its dialog may still be using. The window
        // count is checked before the base class tears down the rest.
        thread_.reset();
        DestroySheetData(sheet_);
        EXPECT_EQ(user::LiveWindows(), 0u);
        UiTest::TearDown();
    }

    HWND Open(WORD id, DLGPROC proc) {
        // Read before the thread starts; a dialog that opened quickly could otherwise be taken for
        // the old active window, and the wait would miss the change.
        HWND before = user::ActiveWindow();
        // id and proc are captured by value because Open returns while the dialog is still
        // running.
        thread_ = std::make_unique<user::WindowThread>([this, id, proc] {
            result_ = DialogBoxParamW(module_, MAKEINTRESOURCEW(id), nullptr, proc,
                                      reinterpret_cast<LPARAM>(&settings_));
        });
        HWND h = user::WaitForActiveChange(before, kWait);
        EXPECT_NE(h, nullptr);
        return h;
    }
    // The dialog thread writes result_, so it may be read only after the join.
    INT_PTR Finish() {
        EXPECT_TRUE(thread_->Join(kWait));
        return result_;
    }
    std::u16string Text(HWND dlg, int id) {
        WCHAR buf[300] = {};
        GetDlgItemTextW(dlg, id, buf, 300);
        return buf;
    }
    fs::path DriverDirectory() { return root_.Host(u"C:\\Windows\\System32\\spool\\drivers\\x64"); }
    void WriteFile(const fs::path& p, const std::string& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    void WriteFile(const fs::path& p, const std::vector<BYTE>& bytes) {
        WriteFile(p, std::string(bytes.begin(), bytes.end()));
    }
    std::u16string StoredAbout() {
        auto v = Value("About");
        if (!v) {
            // A visible marker, so that a missing value can't be confused with a stored empty
            // text.
            return u"(none)";
        }
        // The data is UTF-16, two bytes a character, and the text ends at the first null.
        std::u16string s(v->Data.size() / 2, 0);
        std::memcpy(s.data(), v->Data.data(), s.size() * 2);
        return s.substr(0, s.find(u'\0'));
    }

    SheetData* sheet_ = nullptr;
    DialogSettings settings_{};
    std::unique_ptr<user::WindowThread> thread_;
    INT_PTR result_ = 0;
};

TEST_F(AboutBoxTest, TheStoredTextBreaksLinesAtEachBackslashN) {
    struct Case {
        const char16_t* Stored;
        const char16_t* Shown;
    };
    // Only a backslash directly followed by n becomes a line break. In the fourth row one
    // backslash is followed by s and the other by a space, so both stay.
    const Case cases[] = {
        {u"Tovalen\\nZephra", u"Tovalen\nZephra"},
        {u"One\\n\\nTwo", u"One\n\nTwo"},
        {u"\\n", u"\n"},
        {u"back\\slash \\ n", u"back\\slash \\ n"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> sz = Sz(c.Stored);
        ASSERT_TRUE(root_.Store().SetData(kPrinter, "About", spooler::DataValue{REG_SZ, sz}));
        HWND dlg = Open(kAboutTemplate, AboutBoxProc);
        EXPECT_EQ(Text(dlg, kAboutText), std::u16string(c.Shown));
        ASSERT_TRUE(user::Click(user::FindControl(dlg, IDOK)));
        EXPECT_EQ(Finish(), 1);
    }
}

TEST_F(AboutBoxTest, AMissingValueIsFilledFromTheConfigurationFileOnceAndThenRead) {
    root_.Store().DeleteData(kPrinter, "About");
    // The file is placed where the dialog looks for its default text when the printer has none
    // stored.
    const fs::path cfg = DriverDirectory() / "PRNSETQ7.CFG";
    WriteFile(cfg, std::string("[Config]\r\nAbout=Tovalen\\nFirst\r\n"));
    HWND dlg = Open(kAboutTemplate, AboutBoxProc);
    EXPECT_EQ(Text(dlg, kAboutText), u"Tovalen\nFirst");
    // Closing the window ends the dialog with 1, just as OK does.
    ASSERT_TRUE(user::Close(dlg));
    EXPECT_EQ(Finish(), 1);
    EXPECT_EQ(StoredAbout(), u"Tovalen\\nFirst"); // stored as read, pairs and all
    // The file changes later: the stored value stands.
    WriteFile(cfg, std::string("[Config]\r\nAbout=Second\r\n"));
    dlg = Open(kAboutTemplate, AboutBoxProc);
    EXPECT_EQ(Text(dlg, kAboutText), u"Tovalen\nFirst");
    ASSERT_TRUE(user::Enter(dlg));
    EXPECT_EQ(Finish(), 1);
    // No value and an empty key (or no file): an empty text, nothing stored.
    for (const char* file : {"[Config]\r\nAbout=\r\n", ""}) {
        root_.Store().DeleteData(kPrinter, "About");
        // In this loop the empty string means no file at all, not an empty file.
        if (*file) {
            WriteFile(cfg, std::string(file));
        } else {
            fs::remove(cfg);
        }
        dlg = Open(kAboutTemplate, AboutBoxProc);
        EXPECT_EQ(Text(dlg, kAboutText), u"");
        ASSERT_TRUE(user::Close(dlg));
        Finish();
        EXPECT_EQ(StoredAbout(), u"(none)");
    }
}

TEST_F(AboutBoxTest, ADoubleClickOnTheTextShowsTheVersionAndNowhereElse) {
    HWND dlg = Open(kAboutTemplate, AboutBoxProc);
    RECT text;
    GetWindowRect(user::FindControl(dlg, kAboutText), &text);
    // Turns the screen rectangle into the dialog's client coordinates. A RECT is laid out as two
    // points, hence the count of 2.
    MapWindowPoints(nullptr, dlg, reinterpret_cast<POINT*>(&text), 2);
    // Outside the text (over the picture's place): nothing opens.
    ASSERT_TRUE(user::DoubleClickAt(dlg, POINT{text.left - 20, text.top + 5}));
    // Lets the dialog deal with the click first; otherwise the check that nothing opened could
    // pass too early.
    ASSERT_TRUE(user::WaitIdle(dlg, kWait));
    EXPECT_EQ(user::ActiveWindow(), dlg);
    // A point just inside the lower left corner, to show that the control's rectangle is what
    // counts.
    ASSERT_TRUE(user::DoubleClickAt(dlg, POINT{text.left + 3, text.bottom - 3}));
    HWND box = user::WaitForActiveChange(dlg, kWait);
    ASSERT_NE(box, nullptr);
    user::WindowInfo info;
    ASSERT_TRUE(user::Describe(box, &info));
    EXPECT_EQ(info.Text, "Tovalen Printer Driver");
    const std::string dump = user::DumpTree(info);
    EXPECT_NE(dump.find("text \"1.0.0.3\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("20 icon"), std::string::npos) << dump;
    // The version box is modal to the dialog, which stays disabled until the box is gone.
    EXPECT_FALSE(IsWindowEnabled(dlg));
    ASSERT_TRUE(user::Enter(box));
    // The dialog must be active again before it is closed.
    ASSERT_EQ(user::WaitForActiveChange(box, kWait), dlg);
    ASSERT_TRUE(user::Close(dlg));
    EXPECT_EQ(Finish(), 1);
}

TEST_F(AboutBoxTest, ThePictureIsStretchedIntoItsFrameOrLeftOut) {
    const fs::path picture = DriverDirectory() / "2" / "zephraq7.bmp";
    for (bool present : {true, false}) {
        if (present) {
            WriteFile(picture, FourColours());
        } else {
            fs::remove(picture);
        }
        HWND dlg = Open(kAboutTemplate, AboutBoxProc);
        ASSERT_TRUE(user::WaitIdle(dlg, kWait));
        HWND frame = user::FindControl(dlg, kAboutPicture);
        // The frame control is never shown; it only marks the place where the picture goes.
        EXPECT_FALSE(IsWindowVisible(frame));
        RECT r;
        GetWindowRect(frame, &r);
        user::Image window, client;
        ASSERT_TRUE(user::Capture(dlg, &window));
        // The frame's rectangle in the captured window (its frame included).
        RECT whole;
        // The capture starts at the window's outer corner, so offsets are taken from there and not
        // from the client area.
        GetWindowRect(dlg, &whole);
        const int x0 = r.left - whole.left, y0 = r.top - whole.top;
        const int w = r.right - r.left, h = r.bottom - r.top;
        struct Spot {
            int X, Y;
            uint32_t Colour;
        };
        // Each source pixel covers a quarter of the frame.
        const Spot spots[] = {{w / 4, h / 4, 0xFF0000},
                              {3 * w / 4, h / 4, 0x00FF00},
                              {w / 4, 3 * h / 4, 0x0000FF},
                              {3 * w / 4, 3 * h / 4, 0xFFFFFF}};
        // The middle of each quarter shows one source pixel: top left red, top right green, bottom
        // left blue, bottom right white. A picture drawn upside down would swap the rows.
        for (const Spot& s : spots) {
            const uint32_t got = window.Pixel(x0 + s.X, y0 + s.Y);
            if (present) {
                EXPECT_EQ(got, s.Colour) << s.X << "," << s.Y;
            } else {
                EXPECT_EQ(got, 0xF0F0F0u) << s.X << "," << s.Y; // the dialog's own face
            }
        }
        // The edges of the frame are the picture's edges.
        if (present) {
            // These four checks pin the exact size. The first two lie in the outermost corners of
            // the picture, the last two one pixel beyond it; right and bottom of a RECT are
            // exclusive, so x0 + w is already outside.
            EXPECT_EQ(window.Pixel(x0, y0), 0xFF0000u);
            EXPECT_EQ(window.Pixel(x0 + w - 1, y0 + h - 1), 0xFFFFFFu);
            EXPECT_EQ(window.Pixel(x0 - 1, y0), 0xF0F0F0u);
            EXPECT_EQ(window.Pixel(x0 + w, y0 + h - 1), 0xF0F0F0u);
        }
        ASSERT_TRUE(user::Close(dlg));
        Finish();
    }
}

// An in-process status monitor: a window of the monitor's class titled
// with a port, logging the registered message it gets.
class FakeMonitor {
  public:
    // The window is created on the new thread because its messages are delivered to the thread
    // that made it, where the loop runs. The constructor polls up to 500 times, 2 ms apart, so
    // about a second at least before it gives up waiting.
    explicit FakeMonitor(const std::u16string& title) {
        thread_ = std::make_unique<user::WindowThread>([this, title] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = Proc;
            wc.lpszClassName = kMonitorClass;
            RegisterClassW(&wc);
            window_ = CreateWindowExW(0, kMonitorClass, title.c_str(), WS_POPUP, 0, 0, 10, 10,
                                      nullptr, nullptr, nullptr, nullptr);
            {
                // window_ is assigned before ready_ is set under the lock, so a constructor that
                // sees ready_ also sees the window handle.
                std::lock_guard<std::mutex> l(Mutex());
                ready_ = true;
            }
            MSG m;
            // GetMessageW returns 0 for WM_QUIT and -1 for an error; both end the loop.
            while (GetMessageW(&m, nullptr, 0, 0) > 0) {
                DispatchMessageW(&m);
            }
            // A window can be destroyed only by its own thread, and its class can be unregistered
            // only once no window uses it. That frees the class name for the next monitor.
            DestroyWindow(window_);
            UnregisterClassW(kMonitorClass, nullptr);
        });
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard<std::mutex> l(Mutex());
                if (ready_) {
                    break;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // WM_QUIT goes to the thread's queue, not to the window. The join comes before the members go
    // away, since the thread's code uses them.
    ~FakeMonitor() {
        PostThreadMessageW(thread_->Id(), WM_QUIT, 0, 0);
        thread_->Join(kWait);
    }
    HWND Window() const { return window_; }
    static std::vector<WPARAM> Heard() {
        std::lock_guard<std::mutex> l(Mutex());
        return Log();
    }
    // The log is shared by all monitors, so a test empties it before it counts.
    static void Forget() {
        std::lock_guard<std::mutex> l(Mutex());
        Log().clear();
    }

  private:
    // Static, like the log, because the window procedure has no object to reach them through. The
    // lock is needed as the monitor thread writes while the test thread reads.
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<WPARAM>& Log() {
        static std::vector<WPARAM> log;
        return log;
    }
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
        // Windows gives every caller that registers the same string the same message number, so
        // both sides agree on it without sharing a constant.
        if (msg == RegisterWindowMessageW(kMonitorMessage) && lParam == 0) {
            std::lock_guard<std::mutex> l(Mutex());
            Log().push_back(wParam);
            return 0;
        }
        return DefWindowProcW(h, msg, wParam, lParam);
    }
    std::unique_ptr<user::WindowThread> thread_;
    HWND window_ = nullptr;
    bool ready_ = false;
};

// The monitor's window title must equal this port for the printer to find it.
std::u16string PortOf(spooler::Store& store) {
    return base::ToUtf16(store.GetPrinter("Zephra")->Port);
}

TEST_F(AboutBoxTest, ShowAndHideReachTheMonitorOfThePrintersPortOnly) {
    // Without a monitor: nothing is posted, the dialog stays.
    HWND dlg = Open(kStatusMonitorTemplate, StatusmonitorBoxProc);
    ASSERT_TRUE(user::Click(user::FindControl(dlg, kShowMonitor)));
    ASSERT_TRUE(user::WaitIdle(dlg, kWait));
    EXPECT_TRUE(IsWindow(dlg));
    EXPECT_EQ(NotifyStatusMonitor(u"Zephra", kMonitorShow), 0);
    {
        // A monitor of another port is not this printer's.
        FakeMonitor other(u"socket://192.0.2.7:9100");
        FakeMonitor::Forget();
        // The monitor's class matches but its title is another port, so it must not be found.
        EXPECT_EQ(FindStatusMonitor(u"Zephra"), nullptr);
        ASSERT_TRUE(user::Click(user::FindControl(dlg, kShowMonitor)));
        // The order matters: once the dialog has handled the click, a message it posted would be
        // in the monitor's queue, and the second wait lets that be logged before the check.
        ASSERT_TRUE(user::WaitIdle(dlg, kWait));
        ASSERT_TRUE(user::WaitIdle(other.Window(), kWait));
        EXPECT_TRUE(FakeMonitor::Heard().empty());
    }
    {
        FakeMonitor mine(PortOf(root_.Store()));
        FakeMonitor::Forget();
        EXPECT_EQ(FindStatusMonitor(u"Zephra"), mine.Window());
        for (int id : {kShowMonitor, kHideMonitor, kShowMonitor}) {
            ASSERT_TRUE(user::Click(user::FindControl(dlg, id)));
            ASSERT_TRUE(user::WaitIdle(dlg, kWait));
        }
        ASSERT_TRUE(user::WaitIdle(mine.Window(), kWait));
        // Show arrives as 1 and hide as 0, in the order of the clicks.
        EXPECT_EQ(FakeMonitor::Heard(), (std::vector<WPARAM>{1, 0, 1}));
        EXPECT_TRUE(IsWindow(dlg)); // the dialog stays open after Show and Hide
    }
    // A printer without a readable port finds no monitor.
    EXPECT_EQ(FindStatusMonitor(u"No such printer"), nullptr);
    ASSERT_TRUE(user::Click(user::FindControl(dlg, IDOK)));
    EXPECT_EQ(Finish(), 1);
}

TEST_F(AboutBoxTest, TheHelpFileLiesUnderTheWindowsDirectory) {
    // GetHelpFilePath gets no length, so the buffer must have kHelpPathChars characters.
    WCHAR path[kHelpPathChars];
    ASSERT_TRUE(GetHelpFilePath(path));
    EXPECT_EQ(std::u16string(path),
              u"C:\\Windows\\system32\\spool\\drivers\\w32x86\\2\\tovaq7.HLP");
}

// ---------------------------------------------------------------- bitmap files

class DibTest : public UiTest {
  protected:
    // Writes the bytes under the host folder that maps to C:\Images and loads them through the
    // Windows path. The caller must free a block that comes back.
    HGLOBAL Load(const std::vector<BYTE>& bytes, const char* name = "test.bmp") {
        const fs::path p = root_.Host(u"C:\\Images") / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return LoadDibFile((u"C:\\Images\\" + base::ToUtf16(name)).c_str());
    }
    void TearDown() override {
        // Catches blocks that a test forgot to free as well as blocks left behind by a load that
        // failed.
        EXPECT_EQ(kernel::LiveGlobalBlocks(), live_);
        UiTest::TearDown();
    }
    // Counted when the fixture object is made, before its SetUp and the test body run.
    size_t live_ = kernel::LiveGlobalBlocks();
};

TEST_F(DibTest, AFileWithoutItsFileHeaderLoads) {
    const std::vector<BYTE> pixels = {1, 2, 3, 0}; // one 24-bit pixel and padding
    HGLOBAL b = Load(BitmapFile(false, 40, 1, 1, 24, {}, pixels, 4));
    ASSERT_NE(b, nullptr);
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(b));
    EXPECT_EQ(h->biSize, 40u);
    EXPECT_EQ(h->biWidth, 1);
    // 24-bit pixels carry their colour themselves, so with no colours declared the bits start
    // right after the 40-byte header.
    EXPECT_EQ(DibColourCount(h), 0u);
    EXPECT_EQ(DibBits(h)[0], 1);
    EXPECT_EQ(DibBits(h)[2], 3);
    // One pixel takes 3 bytes, rounded up to a row of 4. The 14-byte file header would not be part
    // of the block even if there were one.
    EXPECT_EQ(GlobalSize(b), 40u + 4u);
    GlobalUnlock(b);
    GlobalFree(b);
}

TEST_F(DibTest, ACoreHeaderAtEightBitsBecomesAFullHeaderWithItsColoursWidened) {
    std::vector<BYTE> table;
    for (int i = 0; i < 256; ++i) {
        // Core headers use three bytes per colour. The three channels hold different values, so
        // swapped or shifted entries are noticed.
        table.insert(table.end(), {static_cast<BYTE>(i), static_cast<BYTE>(255 - i), 7});
    }
    const std::vector<BYTE> pixels = {5, 200, 0, 0, 9, 10, 0, 0}; // 2 x 2, rows of 4 bytes
    for (bool fileHeader : {true, false}) {
        HGLOBAL b = Load(BitmapFile(fileHeader, 12, 2, 2, 8, table, pixels, 0));
        ASSERT_NE(b, nullptr) << fileHeader;
        auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(b));
        EXPECT_EQ(h->biSize, 40u);
        EXPECT_EQ(h->biWidth, 2);
        EXPECT_EQ(h->biHeight, 2);
        EXPECT_EQ(h->biBitCount, 8);
        EXPECT_EQ(h->biClrUsed, 256u);
        EXPECT_EQ(h->biClrImportant, 256u);
        // The core header has no image size, so it is worked out: 2 pixels make 2 bytes, padded to
        // 4, times 2 rows.
        EXPECT_EQ(h->biSizeImage, 8u);
        const auto* colours = reinterpret_cast<const BYTE*>(h) + 40;
        for (int i : {0, 1, 128, 255}) {
            EXPECT_EQ(colours[i * 4], i);
            EXPECT_EQ(colours[i * 4 + 1], 255 - i);
            EXPECT_EQ(colours[i * 4 + 2], 7);
            // The fourth byte added when an entry is widened must be zero.
            EXPECT_EQ(colours[i * 4 + 3], 0);
        }
        // 256 colours of 4 bytes each put the bits 1024 bytes after the table's start.
        EXPECT_EQ(DibBits(h), colours + 1024);
        EXPECT_EQ(DibBits(h)[1], 200);
        // The second stored row starts at byte 4, so byte 5 is its second pixel.
        EXPECT_EQ(DibBits(h)[5], 10);
        GlobalUnlock(b);
        GlobalFree(b);
    }
}

TEST_F(DibTest, FilesThatAreNotBitmapsOfAKindItReadsAreRefused) {
    struct Case {
        const char* Name;
        std::vector<BYTE> Bytes;
    };
    // A row takes 300,000 bytes and there are 100,000 rows, which is 30,000,000,000 bytes. That
    // does not fit in 32 bits, so the size has to be refused and not wrapped around.
    const std::vector<BYTE> huge = BitmapFile(true, 40, 100000, 100000, 24, {}, {0, 0, 0, 0}, 0);
    const std::vector<BYTE> four = FourColours();
    const Case cases[] = {
        {"header size 108", BitmapFile(true, 108, 1, 1, 24, {}, {0, 0, 0, 0}, 4)},
        {"header size 124", BitmapFile(true, 124, 1, 1, 24, {}, {0, 0, 0, 0}, 4)},
        {"shorter than a file header", {'B', 'M', 1, 2}},
        {"a file header and half a header", std::vector<BYTE>(four.begin(), four.begin() + 30)},
        {"an image of 30 gigabytes", huge},
        {"more than 256 colours", BitmapFile(true, 40, 1, 1, 24, {}, {0, 0, 0, 0}, 4)},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        std::vector<BYTE> bytes = cases[i].Bytes;
        if (std::string(cases[i].Name) == "more than 256 colours") {
            // The colour count lies 32 bytes into the info header, behind the 14-byte file header.
            // The lowest byte comes first: 0x0101 is 257, one more than allowed.
            bytes[14 + 32] = 0x01, bytes[14 + 33] = 0x01; // biClrUsed 257
        }
        EXPECT_EQ(Load(bytes), nullptr) << cases[i].Name;
    }
    EXPECT_EQ(LoadDibFile(u"C:\\Images\\missing.bmp"), nullptr);
    const std::u16string longPath = u"C:\\" + std::u16string(130, u'a') + u".bmp";
    EXPECT_EQ(LoadDibFile(longPath.c_str()), nullptr);
}

TEST_F(DibTest, AnImageSizeOfZeroIsWorkedOutAndTheBitsStillRead) {
    // 3 x 2 at 24 bits: rows of 12 bytes (9 and padding).
    std::vector<BYTE> pixels(24);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Byte i holds i + 1, so a zero can only be a byte that was never read.
        pixels[i] = static_cast<BYTE>(i + 1);
    }
    HGLOBAL b = Load(BitmapFile(true, 40, 3, 2, 24, {}, pixels, 0));
    ASSERT_NE(b, nullptr);
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(b));
    EXPECT_EQ(h->biSizeImage, 24u);
    EXPECT_EQ(std::vector<BYTE>(DibBits(h), DibBits(h) + 24), pixels);
    GlobalUnlock(b);
    GlobalFree(b);
    // A file cut short leaves the rest of the bits zero.
    std::vector<BYTE> cut = BitmapFile(true, 40, 3, 2, 24, {}, pixels, 0);
    // 14 of the 24 pixel bytes remain. Index 13 is the last one read and holds 14; index 14 is the
    // first one missing.
    cut.resize(cut.size() - 10);
    b = Load(cut, "cut.bmp");
    ASSERT_NE(b, nullptr);
    h = static_cast<BITMAPINFOHEADER*>(GlobalLock(b));
    EXPECT_EQ(DibBits(h)[13], 14);
    EXPECT_EQ(DibBits(h)[14], 0);
    GlobalUnlock(b);
    GlobalFree(b);
}

// The average of a channel over a 24-bit block's pixels.
double Channel(HGLOBAL b, int channel) {
    // Channel 0 is blue, 1 green and 2 red. The block must be 24-bit with a positive height, since
    // the loop counts rows up to biHeight.
    auto* h = static_cast<BITMAPINFOHEADER*>(GlobalLock(b));
    const BYTE* bits = DibBits(h);
    double sum = 0;
    // Rows are padded to a multiple of four: a width of 3 gives 9 bytes and a stride of 12. The
    // inner loop skips the padding, so it does not affect the average.
    const LONG stride = ((h->biWidth * 3 + 3) / 4) * 4;
    for (LONG y = 0; y < h->biHeight; ++y) {
        for (LONG x = 0; x < h->biWidth; ++x) {
            sum += bits[y * stride + x * 3 + channel];
        }
    }
    GlobalUnlock(b);
    return sum / (h->biWidth * h->biHeight);
}

TEST_F(DibTest, PreviewAdjustStartsFromTheUnadjustedImageEveryTime) {
    const std::string file = ZEPHRA_SOURCE_DIR "/data/ZPCLRTST.BMP";
    std::ifstream in(file, std::ios::binary);
    const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    // Three separate copies: source stays as loaded, working is adjusted several times, fresh just
    // once.
    HGLOBAL source = Load(bytes, "ZPCLRTST.BMP");
    HGLOBAL working = Load(bytes, "ZPCLRTST.BMP");
    HGLOBAL fresh = Load(bytes, "ZPCLRTST.BMP");
    ASSERT_TRUE(source && working && fresh);
    PreviewAdjust(20, 0, 0, 0, 0, 0, source, working);
    // Red 20 makes the preview redder; the others move by contrast 0 only.
    const double red = Channel(working, 2) - Channel(source, 2);
    const double green = Channel(working, 1) - Channel(source, 1);
    EXPECT_GT(red, 3.0);
    // Compared with green as well, so that merely brightening the whole image would not pass.
    EXPECT_GT(red, green + 3.0);
    // Back and forth: the same as one fresh adjustment.
    PreviewAdjust(-60, 40, 10, 30, -20, 5, source, working);
    // Repeats the first settings after a very different adjustment. If changes built up in the
    // working copy, it would now differ from fresh.
    PreviewAdjust(20, 0, 0, 0, 0, 0, source, working);
    PreviewAdjust(20, 0, 0, 0, 0, 0, source, fresh);
    const auto* a = static_cast<const BYTE*>(GlobalLock(working));
    const auto* b = static_cast<const BYTE*>(GlobalLock(fresh));
    // Covers the header as well as the pixels, over the block's full size.
    EXPECT_EQ(std::memcmp(a, b, GlobalSize(working)), 0);
    GlobalUnlock(working);
    GlobalUnlock(fresh);
    for (HGLOBAL h : {source, working, fresh}) {
        GlobalFree(h);
    }
}

} // namespace
} // namespace zephra::test
