// Which layout the windowless document-properties call gives its output:
// for each side of the record (public size with its dmSpecVersion, private
// size with its driver version) the smaller of the input's and the
// record's, and always the record's whole private part behind the public
// part. Also what the call leaves alone when the record cannot be built,
// and what the printer creation event and the device sheet's Apply still
// store when the driver description or the printer record cannot be read.
#include "platform/spooler/winspool.h"
#include "tests/ui/ui_fixture.h"
#include "ui/entry/document.h"
#include "ui/entry/printer_data.h"
#include "ui/entry/sheet_data.h"
#include "win_ddiui.h"

#include <sstream>

namespace zephra::test {
namespace {

constexpr BYTE kSentinel = 0xDE;

struct LayoutCase {
    const char* Name;
    // The input record's header.
    WORD InSize;
    WORD InSpecVersion;
    WORD InDriverVersion;
    WORD InExtra;
    // What the output's header must say.
    WORD OutSize;
    WORD OutSpecVersion;
    WORD OutDriverVersion;
};

std::string Header(const DEVMODEW* dm) {
    std::ostringstream s;
    s << std::hex << "dmSize 0x" << dm->dmSize << ", dmSpecVersion 0x" << dm->dmSpecVersion
      << ", dmDriverVersion 0x" << dm->dmDriverVersion << ", dmDriverExtra 0x" << dm->dmDriverExtra;
    return s.str();
}

class OutputLayoutTest : public UiTest {
  protected:
    LONG Call(DEVMODEW* in, DEVMODEW* out, DWORD mode, DOCUMENTPROPERTYHEADER* h) {
        *h = DOCUMENTPROPERTYHEADER{};
        h->cbSize = sizeof *h;
        h->hPrinter = printer_;
        h->pszPrinterName = const_cast<LPWSTR>(u"Zephra");
        h->pdmIn = in;
        h->pdmOut = out;
        h->fMode = mode;
        h->cbOut = 0xDEADBEEF;
        return DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(h));
    }
    std::vector<BYTE> Current(const DEVMODEW* in) {
        DEVMODEW* r = BuildCurrentRecord(printer_, in);
        EXPECT_NE(r, nullptr);
        std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(r), reinterpret_cast<BYTE*>(r) + 676);
        LocalFree(r);
        return bytes;
    }
};

TEST_F(OutputLayoutTest, EachSideOfTheLayoutIsTheSmallerOfInputAndRecord) {
    const LayoutCase cases[] = {
        {"current", 220, 0x0401, 0x0100, 456, 220, 0x0401, 0x0100},
        // An old public part with a whole private part: the public size is
        // the input's, the private side (and its version) the record's.
        {"old-public-whole-private", 188, 0x0320, 0x0350, 456, 188, 0x0320, 0x0100},
        {"old-public-no-private", 188, 0x0320, 0x0350, 0, 188, 0x0320, 0x0100},
        {"public-only", 220, 0x0401, 0x0222, 0, 220, 0x0401, 0x0100},
        {"newer-public-short-private", 240, 0x0500, 0x0222, 100, 220, 0x0401, 0x0100},
        {"newer-public-long-private", 240, 0x0500, 0x0222, 600, 220, 0x0401, 0x0100},
        {"212-short-private", 212, 0x0400, 0x0222, 100, 212, 0x0400, 0x0100},
        // A size of no known layout keeps the input's own dmSpecVersion.
        {"odd-size", 200, 0x0399, 0x0100, 456, 200, 0x0399, 0x0100},
    };
    for (const LayoutCase& c : cases) {
        std::vector<BYTE> in = DefaultDevmode();
        in.resize(1000, 0);
        DEVMODEW* input = AsDevmode(in);
        // A portrait, two-copy record; its private part (wherever the
        // input's size puts it) belongs to no driver.
        input->dmSize = c.InSize;
        input->dmSpecVersion = c.InSpecVersion;
        input->dmDriverVersion = c.InDriverVersion;
        input->dmDriverExtra = c.InExtra;
        input->dmFields = DM_ORIENTATION | DM_COPIES;
        input->dmOrientation = DMORIENT_PORTRAIT;
        input->dmCopies = 2;
        const std::vector<BYTE> record = Current(input);

        std::vector<BYTE> out(700, kSentinel);
        DOCUMENTPROPERTYHEADER h;
        EXPECT_EQ(Call(input, AsDevmode(out), DM_COPY | DM_IN_BUFFER, &h), 1) << c.Name;
        EXPECT_EQ(h.cbOut, 676u) << c.Name;

        std::vector<BYTE> expected(700, kSentinel);
        std::memcpy(expected.data(), record.data(), c.OutSize);
        std::memcpy(expected.data() + c.OutSize, record.data() + 220, 456);
        DEVMODEW* e = AsDevmode(expected);
        e->dmSize = c.OutSize;
        e->dmSpecVersion = c.OutSpecVersion;
        e->dmDriverVersion = c.OutDriverVersion;
        e->dmDriverExtra = 456;
        EXPECT_EQ(Header(AsDevmode(out)), Header(e)) << c.Name;
        EXPECT_EQ(out, expected) << c.Name;
        EXPECT_EQ(AsDevmode(out)->dmCopies, 2) << c.Name << ": the input was merged";
    }
}

// An input record that no merge can use says nothing of the caller's
// layout: the caller gets the whole record, as without an input.
TEST_F(OutputLayoutTest, AnUnusableInputGetsTheWholeRecord) {
    struct Unusable {
        const char* Name;
        WORD Size;
        WORD SpecVersion;
    } cases[] = {{"unknown-size-version-0", 150, 0}, {"smaller-than-its-fields", 60, 0x0401}};
    for (const Unusable& c : cases) {
        std::vector<BYTE> in = DefaultDevmode();
        AsDevmode(in)->dmSize = c.Size;
        AsDevmode(in)->dmSpecVersion = c.SpecVersion;
        AsDevmode(in)->dmDriverExtra = 0;
        std::vector<BYTE> out(676, kSentinel);
        DOCUMENTPROPERTYHEADER h;
        EXPECT_EQ(Call(AsDevmode(in), AsDevmode(out), DM_COPY | DM_IN_BUFFER, &h), 1) << c.Name;
        EXPECT_EQ(out, Current(nullptr)) << c.Name;
    }
}

TEST_F(OutputLayoutTest, NoRecordLeavesTheOutputAloneAndNothingBehind) {
    const size_t live = kernel::LiveLocalBlocks();
    for (unsigned n = 1; n <= 2; ++n) {
        std::vector<BYTE> out(676, kSentinel);
        kernel::FailAllocation(n);
        DOCUMENTPROPERTYHEADER h;
        const LONG result = Call(nullptr, AsDevmode(out), DM_COPY, &h);
        kernel::FailAllocation(0);
        EXPECT_EQ(result, -1) << "allocation " << n;
        EXPECT_EQ(h.cbOut, 676u) << "allocation " << n;
        EXPECT_EQ(out, std::vector<BYTE>(676, kSentinel)) << "allocation " << n;
        EXPECT_EQ(kernel::LiveLocalBlocks(), live) << "allocation " << n;
    }
}

// The printer record is read into a local block; when it cannot be read
// the device settings are still stored as "Private devmode".
using UnreadableRecordTest = UiTest;

TEST_F(UnreadableRecordTest, ApplyWithoutThePrinterRecordStillStoresTheDeviceSettings) {
    SheetData* sheet = CreateSheetData(printer_, nullptr);
    ASSERT_NE(sheet, nullptr);
    PrivatePart(sheet->CurrentDevmode)->HeadPositionAdjust = 70;
    root_.Store().DeleteData(kPrinter, "Private devmode");
    const unsigned long calls = spooler::SetPrinterCalls();
    kernel::FailAllocation(1);
    SaveDeviceSettings(sheet);
    kernel::FailAllocation(0);
    EXPECT_EQ(spooler::SetPrinterCalls(), calls) << "SetPrinterW was called";
    const auto stored = Value("Private devmode");
    ASSERT_TRUE(stored.has_value());
    const auto* mine = reinterpret_cast<const BYTE*>(PrivatePart(sheet->CurrentDevmode));
    EXPECT_EQ(stored->Data, std::vector<BYTE>(mine, mine + 456));
    DestroySheetData(sheet);
}

// The driver description is read into a local block; without it the
// event still succeeds and stores "Passes", but nothing of the data file.
TEST_F(UnreadableRecordTest, PrinterEventWithoutTheDriverDescriptionStoresOnlyPasses) {
    kernel::FailAllocation(1);
    const BOOL result =
        DrvPrinterEvent(const_cast<LPWSTR>(u"Zephra"), PRINTER_EVENT_INITIALIZE, 0, 0);
    kernel::FailAllocation(0);
    EXPECT_TRUE(result);
    const auto passes = Value("Passes");
    ASSERT_TRUE(passes.has_value());
    EXPECT_EQ(passes->Data, Dword(0));
    EXPECT_FALSE(Value("Language").has_value());
    EXPECT_FALSE(Value("About").has_value());
}

} // namespace
} // namespace zephra::test
