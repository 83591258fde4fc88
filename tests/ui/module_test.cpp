// The built module as the platform loads it: its exports by name, its
// DllMain run by the loader, its string table, and the printer creation
// event sent when a printer is added.
#include "platform/spooler/install.h"
#include "platform/spooler/ui_event.h"
#include "tests/ui/ui_fixture.h"
#include "win_ddiui.h"

namespace zephra::test {
namespace {

// Loads the installed module by its path, finds its entry points by name and calls two of them
// through the pointers it gets. A second test adds a printer while a creation hook is set and
// looks for the values that the event stores. The last one calls two entry points directly with
// null arguments and expects success.
constexpr const char16_t* kInstalledModule =
    u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zephr7ui.dll";

TEST_F(UiTest, InstalledModuleExportsItsNamesAndIsEnteredByTheLoader) {
    HMODULE ui = LoadLibraryW(kInstalledModule);
    ASSERT_NE(ui, nullptr) << "error " << GetLastError();
    for (const char* name :
         {"DllMain", "DrvDocumentPropertySheets", "DevQueryPrintEx", "DrvUpgradePrinter",
          "DrvDeviceCapabilities", "DrvConvertDevMode", "DrvPrinterEvent"}) {
        EXPECT_NE(GetProcAddress(ui, name), nullptr) << name;
    }
    EXPECT_EQ(GetProcAddress(ui, "CreateSheetData"), nullptr) << "internal names stay inside";
    EXPECT_TRUE(kernel::ThreadCallsDisabled(ui)) << "DllMain ran at process attach";
    WCHAR name[64];
    // LoadStringW returns the length without the terminator, 18 for this text.
    EXPECT_EQ(LoadStringW(ui, 557, name, 64), 18);
    EXPECT_EQ(std::u16string(name), u"CR-80 Edge to Edge");

    // The step through a plain void function pointer keeps compilers from warning about a cast
    // between unlike function types.
    auto caps = reinterpret_cast<PFN_DrvDeviceCapabilities>(
        reinterpret_cast<void (*)()>(GetProcAddress(ui, "DrvDeviceCapabilities")));
    WORD papers[2] = {};
    EXPECT_EQ(caps(printer_, const_cast<PWSTR>(u"Zephra"), DC_PAPERS, papers, nullptr), 2u);
    EXPECT_EQ(papers[1], 557);
    auto query = reinterpret_cast<PFN_DevQueryPrintEx>(
        reinterpret_cast<void (*)()>(GetProcAddress(ui, "DevQueryPrintEx")));
    DEVQUERYPRINT_INFO info{};
    EXPECT_TRUE(query(&info));
    EXPECT_TRUE(FreeLibrary(ui));
}

TEST_F(UiTest, AddingAPrinterSendsTheCreationEvent) {
    spooler::SetPrinterCreatedHook(spooler::SendPrinterInitialize);
    root_.InstallPrinter("Second");
    // Reset before the assertions: a failing ASSERT leaves the test at once and would otherwise
    // leave the hook set for later tests.
    spooler::SetPrinterCreatedHook(nullptr);
    const auto language = root_.Store().GetData("Second", "Language");
    ASSERT_TRUE(language.has_value());
    EXPECT_EQ(language->Data, Sz(u"ENG"));
    EXPECT_EQ(root_.Store().GetData("Second", "Passes")->Data, Dword(0));
    EXPECT_FALSE(Value("Passes").has_value()) << "the first printer was made without the event";
}

TEST_F(UiTest, DevQueryPrintExAndDrvUpgradePrinterAlwaysSucceed) {
    EXPECT_TRUE(DevQueryPrintEx(nullptr));
    EXPECT_TRUE(DrvUpgradePrinter(1, nullptr));
}

} // namespace
} // namespace zephra::test
