// DrvPrinterEvent: the installation values come from the "Config" section
// of the driver's data file, as a table of data files; other events and
// unknown printers change nothing.
#include "tests/ui/ui_fixture.h"
#include "ui/entry/printer_data.h"
#include "win_ddiui.h"

#include <fstream>

namespace zephra::test {
namespace {

// Sends printer events and checks which installation values land in the printer's stored data. For
// each row the stored values are cleared and the data file is replaced, then the initialize event
// runs and Passes, Language and About are read back. An empty optional in a row means the value
// must be absent. The second test covers events and names that are refused, which must store
// nothing.
constexpr const char16_t* kDataFile =
    u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zephraq7.ini";

// Directory puts a folder where the file should be, so the path exists but can't be read as a
// file.
enum class File { Text, Missing, Directory };

struct EventCase {
    const char* Name;
    File Kind;
    std::string Text;
    std::optional<std::u16string> Language; // none: not stored
    std::optional<std::u16string> About;
};

class PrinterEventTest : public UiTest {
  protected:
    void WriteDataFile(const EventCase& c) {
        const auto path = root_.Host(kDataFile);
        // Removes whatever the row before left, file or folder. For Missing nothing more is
        // needed.
        std::filesystem::remove_all(path);
        if (c.Kind == File::Text) {
            // Binary mode keeps the row's line ends, \r\n or \n, exactly as given.
            std::ofstream(path, std::ios::binary) << c.Text;
        } else if (c.Kind == File::Directory) {
            std::filesystem::create_directories(path);
        }
    }
    // Without this, a value left by one row could pass for a result of the next.
    void ClearValues() {
        for (const std::string& name : root_.Store().ListData(kPrinter)) {
            root_.Store().DeleteData(kPrinter, name);
        }
    }
};

TEST_F(PrinterEventTest, InstallationValuesComeFromTheDataFile) {
    const std::string longAbout(300, 'x');
    // A missing Language key falls back to "ENG", but a key that is present and empty stores
    // nothing. Longer text is cut: "DEUT" becomes "DEU", and 300 letters of About become 259, one
    // less than MAX_PATH. The \n in About stays as two characters, a backslash and an n.
    const EventCase cases[] = {
        {"DEU", File::Text, "[Config]\r\nLanguage=DEU\r\nAbout=Card printer\\nTovalen\r\n", u"DEU",
         u"Card printer\\nTovalen"},
        {"four-letters", File::Text, "[Config]\nLanguage=DEUT\n", u"DEU", std::nullopt},
        {"no-key", File::Text, "[Config]\nAbout=Only about\n", u"ENG", u"Only about"},
        {"empty-key", File::Text, "[Config]\nLanguage=\nAbout=\n", std::nullopt, std::nullopt},
        {"no-config-section", File::Text, "[Curve3]\nLanguage=FRA\n", u"ENG", std::nullopt},
        {"long-about", File::Text, "[Config]\nAbout=" + longAbout + "\n", u"ENG",
         std::u16string(259, u'x')},
        {"missing-file", File::Missing, "", u"ENG", std::nullopt},
        {"unreadable-file", File::Directory, "", u"ENG", std::nullopt},
    };
    for (const EventCase& c : cases) {
        ClearValues();
        WriteDataFile(c);
        EXPECT_TRUE(DrvPrinterEvent(const_cast<LPWSTR>(u"Zephra"), PRINTER_EVENT_INITIALIZE, 0, 0))
            << c.Name;
        const auto passes = Value("Passes");
        ASSERT_TRUE(passes.has_value()) << c.Name;
        EXPECT_EQ(passes->Type, static_cast<DWORD>(REG_DWORD)) << c.Name;
        EXPECT_EQ(passes->Data, Dword(0)) << c.Name;
        const auto language = Value("Language");
        EXPECT_EQ(language.has_value(), c.Language.has_value()) << c.Name << ": Language";
        // A difference in presence is already reported above; this guard keeps an empty optional
        // from being read.
        if (language && c.Language) {
            EXPECT_EQ(language->Type, static_cast<DWORD>(REG_SZ)) << c.Name;
            EXPECT_EQ(language->Data, Sz(*c.Language)) << c.Name << ": Language";
        }
        const auto about = Value("About");
        EXPECT_EQ(about.has_value(), c.About.has_value()) << c.Name << ": About";
        if (about && c.About) {
            EXPECT_EQ(about->Data, Sz(*c.About)) << c.Name << ": About";
        }
    }
}

TEST_F(PrinterEventTest, OtherEventsAndUnknownPrintersChangeNothing) {
    // 99 is an arbitrary number that is none of the named events.
    for (INT event : {PRINTER_EVENT_DELETE, PRINTER_EVENT_ADD_CONNECTION,
                      PRINTER_EVENT_CONFIGURATION_CHANGE, PRINTER_EVENT_CACHE_REFRESH, 99}) {
        EXPECT_FALSE(DrvPrinterEvent(const_cast<LPWSTR>(u"Zephra"), event, 0, 0)) << event;
    }
    EXPECT_FALSE(DrvPrinterEvent(const_cast<LPWSTR>(u"Nobody"), PRINTER_EVENT_INITIALIZE, 0, 0));
    EXPECT_FALSE(DrvPrinterEvent(nullptr, PRINTER_EVENT_INITIALIZE, 0, 0));
    // The list can be empty because the fixture's printer is installed without the creation event.
    EXPECT_TRUE(root_.Store().ListData(kPrinter).empty());
}

} // namespace
} // namespace zephra::test
