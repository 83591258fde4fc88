// The windowless DrvDocumentPropertySheets: the size query, DM_COPY with
// and without an input record, the smaller layout of an old input record,
// and what it refuses. Output buffers are preset with a sentinel.
#include "tests/ui/ui_fixture.h"
#include "ui/entry/document.h"
#include "ui/entry/sheet_data.h"
#include "win_ddiui.h"

namespace zephra::test {
namespace {

// Sends headers straight to the property-sheet entry point with no UI info pointer and compares
// the raw output bytes. Header fills the request, Call passes it on, and Current builds the
// expected record for the same printer and input, so most checks cover layout and copying instead
// of single settings. The full record is 676 bytes: 220 public and 456 private. Bytes that still
// hold the sentinel afterwards prove that the call did not write them.
constexpr BYTE kSentinel = 0xDE;

class DocumentTest : public UiTest {
  protected:
    DOCUMENTPROPERTYHEADER Header(DEVMODEW* in, DEVMODEW* out, DWORD mode) {
        DOCUMENTPROPERTYHEADER h{};
        h.cbSize = sizeof h;
        h.hPrinter = printer_;
        h.pszPrinterName = const_cast<LPWSTR>(u"Zephra");
        h.pdmIn = in;
        h.pdmOut = out;
        h.fMode = mode;
        // A junk value, so that finding 676 here later proves the call stored it.
        h.cbOut = 0xDEADBEEF;
        return h;
    }
    LONG Call(DOCUMENTPROPERTYHEADER& h) {
        return DrvDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&h));
    }
    // Copies the built record into a vector and releases the LocalAlloc block here, so tests have
    // nothing to free.
    std::vector<BYTE> Current(const DEVMODEW* in) {
        DEVMODEW* r = BuildCurrentRecord(printer_, in);
        std::vector<BYTE> bytes(reinterpret_cast<BYTE*>(r), reinterpret_cast<BYTE*>(r) + 676);
        LocalFree(r);
        return bytes;
    }
};

TEST_F(DocumentTest, ModeZeroAsksForTheSizeAndTouchesNothingElse) {
    std::vector<BYTE> in = DefaultDevmode();
    const std::vector<BYTE> inBefore = in;
    // 24 bytes more than a record, so a write past byte 676 shows up.
    std::vector<BYTE> out(700, kSentinel);
    DOCUMENTPROPERTYHEADER h = Header(AsDevmode(in), AsDevmode(out), 0);
    const DOCUMENTPROPERTYHEADER before = h;
    EXPECT_EQ(Call(h), 676);
    EXPECT_EQ(h.cbOut, 676u);
    // cbOut is the one field allowed to change; putting it back lets memcmp cover the rest of the
    // struct in one go.
    h.cbOut = before.cbOut;
    EXPECT_EQ(std::memcmp(&h, &before, sizeof h), 0) << "only cbOut changes";
    EXPECT_EQ(out, std::vector<BYTE>(700, kSentinel));
    EXPECT_EQ(in, inBefore);

    // With no output buffer even DM_COPY is a size query: the result is 676, not the 1 of a
    // finished copy.
    DOCUMENTPROPERTYHEADER noOut = Header(nullptr, nullptr, DM_COPY);
    EXPECT_EQ(Call(noOut), 676);
    EXPECT_EQ(noOut.cbOut, 676u);
}

TEST_F(DocumentTest, CopyWithoutInputGivesTheWholeCurrentRecord) {
    std::vector<BYTE> printerDefault = DefaultDevmode();
    // The count must travel from the printer's default record to the output, which shows where the
    // call starts when pdmIn is null.
    AsDevmode(printerDefault)->dmCopies = 5;
    SetDefaultRecord(printerDefault);
    std::vector<BYTE> out(700, kSentinel);
    DOCUMENTPROPERTYHEADER h = Header(nullptr, AsDevmode(out), DM_COPY);
    EXPECT_EQ(Call(h), 1);
    std::vector<BYTE> expected = Current(nullptr);
    expected.resize(700, kSentinel);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(AsDevmode(out)->dmCopies, 5);
}

TEST_F(DocumentTest, CopyFromAn188ByteRecordWithoutPrivatePartKeepsItsLayout) {
    std::vector<BYTE> in(188, 0);
    DEVMODEW* old = AsDevmode(in);
    std::memcpy(old->dmDeviceName, u"Zephra", 12);
    old->dmSpecVersion = 0x0320;
    old->dmDriverVersion = 0x0100;
    old->dmSize = 188;
    old->dmDriverExtra = 0;
    old->dmFields = DM_COPIES | DM_ORIENTATION;
    old->dmCopies = 7;
    old->dmOrientation = DMORIENT_PORTRAIT;
    // Built from the same old input, so it already holds the merged 7 copies, but in the full
    // 220-byte layout.
    const std::vector<BYTE> current = Current(old);
    std::vector<BYTE> out(676, kSentinel);
    DOCUMENTPROPERTYHEADER h = Header(old, AsDevmode(out), DM_COPY | DM_IN_BUFFER);
    EXPECT_EQ(Call(h), 1);

    // The public part up to byte 188 with the input's sizes, then the whole
    // private part at byte 188.
    std::vector<BYTE> expected = current;
    std::memcpy(expected.data() + 188, current.data() + 220, 456);
    // 188 + 456 = 644, so the last 32 of the 676 bytes must stay untouched. Shrinking first
    // matters: resize fills only the bytes it adds, and stale record bytes would otherwise remain
    // there.
    expected.resize(644);
    expected.resize(676, kSentinel);
    DEVMODEW* e = AsDevmode(expected);
    e->dmSize = 188;
    e->dmSpecVersion = 0x0320;
    e->dmDriverExtra = 456;
    e->dmDriverVersion = 0x0100;
    EXPECT_EQ(out, expected);
    EXPECT_EQ(AsDevmode(out)->dmCopies, 7);
    EXPECT_EQ(AsDevmode(out)->dmOrientation, DMORIENT_PORTRAIT);
}

TEST_F(DocumentTest, InputAndOutputMayBeOneBuffer) {
    std::vector<BYTE> both = DefaultDevmode();
    AsDevmode(both)->dmCopies = 3;
    // Taken before the call, because the call overwrites the very input it is computed from.
    const std::vector<BYTE> expected = Current(AsDevmode(both));
    DOCUMENTPROPERTYHEADER h = Header(AsDevmode(both), AsDevmode(both), DM_COPY | DM_IN_BUFFER);
    EXPECT_EQ(Call(h), 1);
    EXPECT_EQ(both, expected);
}

TEST_F(DocumentTest, AnUnusableInputRecordGetsTheWholeRecordBack) {
    std::vector<BYTE> in(676, 0);
    AsDevmode(in)->dmSize = 10; // cannot even hold its own dmFields
    std::vector<BYTE> out(676, kSentinel);
    DOCUMENTPROPERTYHEADER h = Header(AsDevmode(in), AsDevmode(out), DM_COPY | DM_IN_BUFFER);
    EXPECT_EQ(Call(h), 1);
    EXPECT_EQ(out, Current(nullptr));
}

TEST_F(DocumentTest, MissingHeaderUnknownPrinterAndTheSheetPathFail) {
    EXPECT_EQ(DrvDocumentPropertySheets(nullptr, 0), -1);
    std::vector<BYTE> out(676, kSentinel);
    DOCUMENTPROPERTYHEADER h = Header(nullptr, AsDevmode(out), DM_COPY);
    h.hPrinter = nullptr;
    EXPECT_EQ(Call(h), -1);
    // A refused call must not have written part of a record.
    EXPECT_EQ(out, std::vector<BYTE>(676, kSentinel));
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    EXPECT_EQ(DrvDocumentPropertySheets(&info, 0), -1);
}

} // namespace
} // namespace zephra::test
