// The printer's current record, SheetData's life, and saving the device
// sheet's settings.
#include "platform/spooler/winspool.h"
#include "platform/user/host.h"
#include "tests/ui/ui_fixture.h"
#include "ui/entry/sheet_data.h"

namespace zephra::test {
namespace {

// Each test puts the printer into a known state, calls BuildCurrentRecord, CreateSheetData or
// SaveDeviceSettings, and compares what comes back or what the printer then holds. A save has two
// destinations: the "Private devmode" printer data and the printer's default record, the second
// reached through SetPrinterW, whose calls are counted. Ownership is checked through the counts of
// live blocks and fonts: a built record is freed by its caller with LocalFree, while
// DestroySheetData takes a sheet together with what hangs on it.
class SheetDataTest : public UiTest {
  protected:
    // A printer default record whose private part belongs to another
    // driver, with a public field of its own.
    std::vector<BYTE> ForeignDefault() {
        // Starting from a well-formed record keeps the sizes right, so it is the signature that
        // marks the private part as another driver's.
        std::vector<BYTE> dm = DefaultDevmode();
        AsDevmode(dm)->dmOrientation = DMORIENT_PORTRAIT;
        PrivateDevmode p = PrivateOf(AsDevmode(dm));
        std::memcpy(p.Signature, "XQ01", 4);
        // The gamma and colour values are markers: had the foreign private part been taken over,
        // they would show in a comparison with DefaultPrivate.
        p.GammaCurve = 9;
        p.ColourFormat[0] = kFormatKr;
        SetPrivate(AsDevmode(dm), p);
        return dm;
    }
    static std::vector<BYTE> Bytes(const DEVMODEW* dm) {
        // The length comes from the record's own size fields, so the copy covers the public part
        // and the private part behind it.
        const auto* b = reinterpret_cast<const BYTE*>(dm);
        return std::vector<BYTE>(b, b + dm->dmSize + dm->dmDriverExtra);
    }
};

TEST_F(SheetDataTest, ForeignPrivatePartGivesDefaultsOverlaidByStoredDeviceSettings) {
    SetDefaultRecord(ForeignDefault());
    PrivateDevmode stored = DefaultPrivate();
    // 0x77 differs from the 0x75 a record carries without stored settings, so the overlay can be
    // told from the default.
    stored.ModelFlags = 0x77;
    stored.HeadPositionAdjust = 61;
    stored.Coercivity = kCoercivityHigh;
    stored.GammaCurve = 1; // a document field: not part of the device block
    StoreDeviceSettings(stored);

    DEVMODEW* record = BuildCurrentRecord(printer_, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->dmOrientation, DMORIENT_PORTRAIT) << "the public part is merged";
    PrivateDevmode expected = DefaultPrivate();
    // The private defaults are written after the portrait orientation was
    // merged, so they take it.
    expected.UiOrientation = DMORIENT_PORTRAIT;
    expected.OvercoatOptions[0].SecureOrientation = DMORIENT_PORTRAIT;
    expected.OvercoatOptions[1].SecureOrientation = DMORIENT_PORTRAIT;
    expected.ModelFlags = 0x77;
    expected.HeadPositionAdjust = 61;
    expected.Coercivity = kCoercivityHigh;
    const PrivateDevmode got = PrivateOf(record);
    // The comparison runs over the whole private part, so it also proves that the stored
    // GammaCurve of 1 and the foreign 9 stayed out.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
        << "ModelFlags " << int(got.ModelFlags) << ", GammaCurve " << int(got.GammaCurve)
        << ", ColourFormat[0] " << int(got.ColourFormat[0]);
    EXPECT_EQ(std::u16string(record->dmDeviceName), u"Zephra");
    LocalFree(record);
}

TEST_F(SheetDataTest, AFailedReadOfTheStoredSettingsLeavesTheRecordsOwn) {
    PrivateDevmode stored = DefaultPrivate();
    stored.ModelFlags = 0x77;
    StoreDeviceSettings(stored);
    // The failure is armed just around the build and switched off with 0, so that later reads work
    // again.
    spooler::FailPrinterDataRead(1);
    DEVMODEW* record = BuildCurrentRecord(printer_, nullptr);
    spooler::FailPrinterDataRead(0);
    ASSERT_NE(record, nullptr);
    // The stored 0x77 could not be read, so the record keeps 0x75 and is still returned: a failed
    // read is no reason to give up the record.
    EXPECT_EQ(PrivateOf(record).ModelFlags, 0x75);
    LocalFree(record);
}

TEST_F(SheetDataTest, IncomingRecordIsMergedOverThePrintersDefault) {
    std::vector<BYTE> printerDefault = DefaultDevmode();
    AsDevmode(printerDefault)->dmCopies = 4;
    SetDefaultRecord(printerDefault);
    std::vector<BYTE> incoming = DefaultDevmode(u"Application");
    AsDevmode(incoming)->dmCopies = 9;
    // Both records set the copies, 4 for the printer and 9 for the caller, and the caller's 9
    // wins.
    DEVMODEW* record = BuildCurrentRecord(printer_, AsDevmode(incoming));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->dmCopies, 9);
    EXPECT_EQ(std::u16string(record->dmDeviceName), u"Zephra")
        << "the printer's name, not the caller's, names the record";
    LocalFree(record);
    // A second build without an incoming record gives 4 again, so the merge above did not write
    // the 9 back to the printer.
    DEVMODEW* own = BuildCurrentRecord(printer_, nullptr);
    EXPECT_EQ(own->dmCopies, 4);
    LocalFree(own);
}

TEST_F(SheetDataTest, NoRecordWithoutThePrinterOrMemory) {
    EXPECT_EQ(BuildCurrentRecord(nullptr, nullptr), nullptr);
    const size_t live = kernel::LiveLocalBlocks();
    // Each round fails a different allocation of the build. The result is not asserted, because
    // what counts is that freeing it, null or not, brings the block count back to where it was.
    for (unsigned n = 1; n <= 3; ++n) {
        kernel::FailAllocation(n);
        DEVMODEW* record = BuildCurrentRecord(printer_, nullptr);
        kernel::FailAllocation(0);
        LocalFree(record);
        EXPECT_EQ(kernel::LiveLocalBlocks(), live) << "allocation " << n;
    }
}

TEST_F(SheetDataTest, CreateHoldsTheRecordFontAndHandlesAndDestroyFreesAll) {
    const size_t liveBlocks = kernel::LiveLocalBlocks();
    const size_t liveFonts = user::LiveFonts();
    SheetData* sheet = CreateSheetData(printer_, nullptr);
    ASSERT_NE(sheet, nullptr);
    // Both members point to one block at this stage, so it must be freed once, not twice.
    EXPECT_EQ(sheet->CurrentDevmode, sheet->SheetDevmode);
    EXPECT_EQ(sheet->Printer, printer_);
    EXPECT_EQ(sheet->Instance, module_);
    EXPECT_EQ(sheet->TreeHeader, nullptr);
    EXPECT_EQ(sheet->CallerInfo, nullptr);
    DEVMODEW* current = BuildCurrentRecord(printer_, nullptr);
    EXPECT_EQ(Bytes(sheet->CurrentDevmode), Bytes(current));
    LocalFree(current);

    LOGFONTW font{};
    ASSERT_EQ(GetObjectW(sheet->DialogFont, sizeof font, &font), static_cast<int>(sizeof font));
    LOGFONTW expected{};
    expected.lfHeight = -11;
    expected.lfWeight = 400;
    expected.lfPitchAndFamily = 0x20;
    // Twelve bytes are the five letters of the name and the terminator at two bytes each. The rest
    // of the face name must be zero too, as the whole structure is compared.
    std::memcpy(expected.lfFaceName, u"Arial", 12);
    EXPECT_EQ(std::memcmp(&font, &expected, sizeof font), 0);

    // What the trees and pages hang on the sheet is the sheet's to free.
    sheet->TreeHeader = static_cast<PCOMPROPSHEETUI>(LocalAlloc(LPTR, 64));
    sheet->CurveChoices = static_cast<POPTPARAM>(LocalAlloc(LPTR, 96));
    // Room for three pointers with two names: LPTR zeroes the block, so the third slot stays null
    // and ends the list. No count is set here.
    auto** names = static_cast<WCHAR**>(LocalAlloc(LPTR, 3 * sizeof(WCHAR*)));
    names[0] = static_cast<WCHAR*>(LocalAlloc(LPTR, 16));
    names[1] = static_cast<WCHAR*>(LocalAlloc(LPTR, 16));
    sheet->CurveNames = names;
    // Besides the sheet's own memory this must release five blocks hung on it above: the header,
    // the choices, the name array and the two names.
    DestroySheetData(sheet);
    EXPECT_EQ(kernel::LiveLocalBlocks(), liveBlocks);
    EXPECT_EQ(user::LiveFonts(), liveFonts);
}

TEST_F(SheetDataTest, CreateLeavesNothingBehindWhenItFails) {
    const size_t liveBlocks = kernel::LiveLocalBlocks();
    const size_t liveFonts = user::LiveFonts();
    EXPECT_EQ(CreateSheetData(nullptr, nullptr), nullptr);
    // Creation is tried with one allocation more than the record test, and the font count is
    // watched as well, since a late failure could strand a font already made.
    for (unsigned n = 1; n <= 4; ++n) {
        kernel::FailAllocation(n);
        SheetData* sheet = CreateSheetData(printer_, nullptr);
        kernel::FailAllocation(0);
        // Whatever came back is handed over, null included, so the destroy call must cope with a
        // sheet that was never made.
        DestroySheetData(sheet);
        EXPECT_EQ(kernel::LiveLocalBlocks(), liveBlocks) << "allocation " << n;
        EXPECT_EQ(user::LiveFonts(), liveFonts) << "allocation " << n;
    }
}

TEST_F(SheetDataTest, SaveOnAForeignDefaultRecordStoresOnlyThePrinterData) {
    const std::vector<BYTE> foreign = ForeignDefault();
    SetDefaultRecord(foreign);
    SheetData* sheet = CreateSheetData(printer_, nullptr);
    ASSERT_NE(sheet, nullptr);
    // The change is made after creation, so the stored bytes below can match only if the save
    // reads the sheet's current record.
    PrivatePart(sheet->CurrentDevmode)->HeadPositionAdjust = 70;
    const unsigned long calls = spooler::SetPrinterCalls();
    SaveDeviceSettings(sheet);
    // Writing this driver's private part over another driver's would damage it, so the default
    // record must stay byte for byte as it was.
    EXPECT_EQ(spooler::SetPrinterCalls(), calls) << "SetPrinterW was called";
    EXPECT_EQ(DefaultRecord(), foreign);
    const auto stored = Value("Private devmode");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->Type, static_cast<DWORD>(REG_BINARY));
    const auto* mine = reinterpret_cast<const BYTE*>(PrivatePart(sheet->CurrentDevmode));
    EXPECT_EQ(stored->Data, std::vector<BYTE>(mine, mine + 456));
    DestroySheetData(sheet);
}

TEST_F(SheetDataTest, SaveWritesDuplexAndThePrivatePartIntoTheDefaultRecord) {
    std::vector<BYTE> printerDefault = DefaultDevmode();
    // With the duplex bit cleared in the printer's record, the save has to set the bit as well as
    // the value. The 3 copies show that other public fields are kept.
    AsDevmode(printerDefault)->dmFields &= ~static_cast<DWORD>(DM_DUPLEX);
    AsDevmode(printerDefault)->dmCopies = 3;
    SetDefaultRecord(printerDefault);
    SheetData* sheet = CreateSheetData(printer_, nullptr);
    ASSERT_NE(sheet, nullptr);
    sheet->CurrentDevmode->dmFields |= DM_DUPLEX;
    sheet->CurrentDevmode->dmDuplex = DMDUP_HORIZONTAL;
    PrivatePart(sheet->CurrentDevmode)->ModelFlags = 0x77;
    const unsigned long calls = spooler::SetPrinterCalls();
    SaveDeviceSettings(sheet);
    EXPECT_EQ(spooler::SetPrinterCalls(), calls + 1);

    std::vector<BYTE> expected = printerDefault;
    AsDevmode(expected)->dmFields |= DM_DUPLEX;
    AsDevmode(expected)->dmDuplex = DMDUP_HORIZONTAL;
    // The private part starts at byte 220, right behind the public part, and is 456 bytes long, so
    // a full record has 676 bytes.
    std::memcpy(expected.data() + 220, PrivatePart(sheet->CurrentDevmode), 456);
    EXPECT_EQ(DefaultRecord(), expected);
    DestroySheetData(sheet);
}

TEST_F(SheetDataTest, SaveWithoutDuplexFieldLeavesThePrintersDuplex) {
    std::vector<BYTE> printerDefault = DefaultDevmode();
    SetDefaultRecord(printerDefault);
    SheetData* sheet = CreateSheetData(printer_, nullptr);
    ASSERT_NE(sheet, nullptr);
    sheet->CurrentDevmode->dmFields &= ~static_cast<DWORD>(DM_DUPLEX);
    // The value is set but its field bit is not, so the save must ignore it and leave the printer
    // at simplex, while the private part is still written.
    sheet->CurrentDevmode->dmDuplex = DMDUP_HORIZONTAL;
    SaveDeviceSettings(sheet);
    std::vector<BYTE> after = DefaultRecord();
    EXPECT_EQ(AsDevmode(after)->dmDuplex, DMDUP_SIMPLEX);
    EXPECT_EQ(std::memcmp(after.data() + 220, PrivatePart(sheet->CurrentDevmode), 456), 0);
    DestroySheetData(sheet);
}

TEST_F(SheetDataTest, SaveSkipsARecordWithoutAWholePrivatePart) {
    struct Case {
        const char* Name;
        std::vector<BYTE> Default;
    };
    std::vector<BYTE> shortPrivate = DefaultDevmode();
    AsDevmode(shortPrivate)->dmDriverExtra = 100;
    // 220 public bytes and the 100 claimed private ones make 320, so the record agrees with itself
    // and is merely too short for a 456-byte private part.
    shortPrivate.resize(320);
    const Case cases[] = {{"no-default-record", {}}, {"short-private-part", shortPrivate}};
    for (const Case& c : cases) {
        SetDefaultRecord(c.Default);
        // Without this a value stored by the previous case would satisfy the check at the end of
        // the loop.
        root_.Store().DeleteData(kPrinter, "Private devmode");
        SheetData* sheet = CreateSheetData(printer_, nullptr);
        ASSERT_NE(sheet, nullptr) << c.Name;
        const unsigned long calls = spooler::SetPrinterCalls();
        SaveDeviceSettings(sheet);
        EXPECT_EQ(spooler::SetPrinterCalls(), calls) << c.Name;
        EXPECT_EQ(DefaultRecord(), c.Default) << c.Name;
        EXPECT_TRUE(Value("Private devmode").has_value()) << c.Name;
        DestroySheetData(sheet);
    }
}

} // namespace
} // namespace zephra::test
