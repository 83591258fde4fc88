// A whole session of the interface module as a host runs it (the printer's
// creation event, the document-properties size query and copy with and
// without an input record, capabilities with and without output, the
// conversions, the curve list), with its Nth memory block failing for every
// N: nothing crashes, every call either succeeds or fails as documented,
// and the session leaves no block behind.
#include "tests/ui/ui_fixture.h"
#include "ui/entry/capabilities.h"
#include "ui/entry/curve_list.h"
#include "ui/entry/document.h"
#include "ui/entry/printer_data.h"
#include "win_ddiui.h"

namespace zephra::test {
namespace {

class SessionFaultTest : public UiTest {
  protected:
    // Runs the session; the number of calls that failed, and their names.
    int Session(std::string* which = nullptr) {
        int failed = 0;
        int step = 0;
        auto check = [&](bool ok) {
            ++step;
            if (!ok) {
                ++failed;
                if (which) {
                    *which += " " + std::to_string(step);
                }
            }
        };
        check(DrvPrinterEvent(const_cast<LPWSTR>(u"Zephra"), PRINTER_EVENT_INITIALIZE, 0, 0));

        DOCUMENTPROPERTYHEADER h{};
        h.cbSize = sizeof h;
        h.hPrinter = printer_;
        h.pszPrinterName = const_cast<LPWSTR>(u"Zephra");
        const LONG size = DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h));
        check(size == 676);
        std::vector<BYTE> out(700, 0xDE), in = DefaultDevmode();
        AsDevmode(in)->dmCopies = 3;
        h.pdmOut = AsDevmode(out);
        h.fMode = DM_COPY;
        check(DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h)) == 1);
        h.pdmIn = AsDevmode(in);
        h.fMode = DM_COPY | DM_IN_BUFFER;
        const LONG merged = DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h));
        check(merged == 1);
        if (merged == 1) {
            EXPECT_EQ(AsDevmode(out)->dmCopies, 3) << "a reported success is the whole record";
        }

        std::vector<BYTE> names(64 * 64 * 2);
        for (WORD cap :
             {WORD{DC_PAPERS}, WORD{DC_PAPERNAMES}, WORD{DC_BINNAMES}, WORD{DC_FIELDS}}) {
            const DWORD count = DrvDeviceCapabilities(printer_, const_cast<PWSTR>(u"Zephra"), cap,
                                                      nullptr, AsDevmode(in));
            const DWORD again = DrvDeviceCapabilities(printer_, const_cast<PWSTR>(u"Zephra"), cap,
                                                      names.data(), AsDevmode(in));
            check(count != GDI_ERROR && again != GDI_ERROR);
        }

        std::vector<BYTE> converted(676);
        LONG room = 676;
        check(DrvConvertDevMode(const_cast<LPWSTR>(u"Zephra"), nullptr, AsDevmode(converted), &room,
                                CDM_DRIVER_DEFAULT));
        room = 676;
        check(DrvConvertDevMode(const_cast<LPWSTR>(u"Zephra"), AsDevmode(in), AsDevmode(converted),
                                &room, CDM_CONVERT));

        DWORD curves = 0;
        WCHAR** list = BuildCurveNames(printer_, &curves);
        check(list != nullptr);
        FreeCurveNames(list);
        return failed;
    }
};

TEST_F(SessionFaultTest, EveryFailingMemoryBlockIsSurvivedAndLeavesNothing) {
    const size_t local = kernel::LiveLocalBlocks();
    const size_t global = kernel::LiveGlobalBlocks();
    std::string which;
    const unsigned long before = kernel::AllocationsMade();
    ASSERT_EQ(Session(&which), 0) << "the fault-free session, failed steps" << which;
    const auto total = static_cast<unsigned>(kernel::AllocationsMade() - before);
    ASSERT_GT(total, 5u);
    EXPECT_EQ(kernel::LiveLocalBlocks(), local);
    int faulty = 0;
    for (unsigned n = 1; n <= total + 1; ++n) {
        kernel::FailAllocation(n);
        const int failed = Session();
        kernel::FailAllocation(0);
        EXPECT_EQ(kernel::LiveLocalBlocks(), local) << "allocation " << n << " of " << total;
        EXPECT_EQ(kernel::LiveGlobalBlocks(), global) << "allocation " << n << " of " << total;
        if (n > total) {
            EXPECT_EQ(failed, 0) << "past the last allocation";
        }
        faulty += failed != 0;
    }
    EXPECT_GT(faulty, 0) << "some allocation of the session must be able to fail a call";
}

} // namespace
} // namespace zephra::test
