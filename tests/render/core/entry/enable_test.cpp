// Driver entry and the device record's life: the function table, the page
// geometry reported for each form and orientation, the printer-wide
// settings, the reset hand-over and allocation failures.
#include "tests/render/core/entry/pdev_fixture.h"
#include "win_error.h"

#include <cstring>

namespace {

using zephra::test::AsDevmode;
using zephra::test::DefaultDevmode;
using zephra::test::PdevTest;
using zephra::test::PrivateOf;
using zephra::test::SetPrivate;

// Calls the driver's entry points directly and checks the records they fill in and the last-error
// codes they leave. The first two tests need no printer. The others build on PdevTest, whose
// Enable and Disable bracket the life of a device record and whose teardown compares the pool
// blocks in use with a baseline, so a record that is not disabled fails the test even when its own
// checks pass. Error checks set the last error to 0 first, so that a code left by an earlier call
// cannot satisfy them.
TEST(DrvEnableDriver, RefusesOldEnginesAndShortRecords) {
    DRVENABLEDATA data{};
    EngSetLastError(0);
    // 0x1FFFF is one below the version accepted in the next test, and the second call is one byte
    // short of the full record. Each refusal is thus tried at its limit while the other argument
    // is valid.
    EXPECT_FALSE(DrvEnableDriver(0x1FFFF, sizeof data, &data));
    EXPECT_EQ(EngGetLastError(), 119u);
    EngSetLastError(0);
    EXPECT_FALSE(DrvEnableDriver(0x20000, sizeof data - 1, &data));
    EXPECT_EQ(EngGetLastError(), 119u);
    EXPECT_EQ(data.pdrvfn, nullptr);
}

TEST(DrvEnableDriver, HandsOverTheTwentyOneFunctionsInOrder) {
    DRVENABLEDATA data{};
    ASSERT_TRUE(DrvEnableDriver(0x20000, sizeof data, &data));
    EXPECT_EQ(data.iDriverVersion, 0x20000u);
    ASSERT_EQ(data.c, 21u);
    // These are the engine's function indexes, not table positions: entry 1 must hold 7 and entry
    // 2 must hold 1. A change of order in the driver's table has to be repeated here.
    const ULONG order[] = {0,  7,  1,  2,  3,  4,  23, 17, 14, 15, 16,
                           31, 18, 20, 19, 24, 32, 33, 35, 34, 62};
    for (ULONG i = 0; i < 21; ++i) {
        EXPECT_EQ(data.pdrvfn[i].iFunc, order[i]) << "entry " << i;
        EXPECT_NE(data.pdrvfn[i].pfn, nullptr) << "entry " << i;
    }
}

struct GeometryCase {
    const char* Name;
    SHORT PaperSize;
    SHORT Orientation;
    // Zero keeps the paper size that the default device mode carries. Otherwise both sizes are
    // written, in tenths of a millimetre: 540 by 860 is expected back as MmX 54 and MmY 86.
    SHORT PaperWidth;
    SHORT PaperLength;
    // AspectXY is the diagonal of the two resolutions as a whole number: 300 by 300 gives the root
    // of 180000, about 424.3, hence 424, and 298 by 298 gives 421.
    ULONG Width, Height, DpiX, DpiY, MmX, MmY, AspectXY;
};

const GeometryCase kGeometry[] = {
    {"cr80_landscape", 557, 2, 0, 0, 1016, 642, 300, 300, 86, 54, 424},
    {"cr80_portrait", 557, 1, 0, 0, 642, 1016, 300, 300, 54, 86, 424},
    {"white_border_landscape", 542, 2, 0, 0, 986, 596, 298, 298, 84, 50, 421},
    {"custom_540x860_portrait", 256, 1, 540, 860, 648, 1032, 298, 298, 54, 86, 421},
};

// GoogleTest finds this function through the argument's namespace when it prints a parameter.
// Without it a failure would show the bytes of the structure.
void PrintTo(const GeometryCase& c, std::ostream* os) {
    *os << c.Name;
}

class Geometry : public PdevTest, public ::testing::WithParamInterface<GeometryCase> {};

TEST_P(Geometry, ReportedPage) {
    const GeometryCase& c = GetParam();
    auto bytes = DefaultDevmode();
    DEVMODEW* dm = AsDevmode(bytes);
    dm->dmPaperSize = c.PaperSize;
    dm->dmOrientation = c.Orientation;
    if (c.PaperWidth) {
        dm->dmPaperWidth = c.PaperWidth;
        dm->dmPaperLength = c.PaperLength;
    }
    // Passed in so that the results can be read here; Enable otherwise uses local records that are
    // gone when it returns.
    GDIINFO gi{};
    DEVINFO di{};
    CardPdev* pdev = Enable(dm, &gi, &di);
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(gi.ulHorzRes, c.Width);
    EXPECT_EQ(gi.ulVertRes, c.Height);
    // The physical page equals the printable resolution, so no unprintable margin is reported.
    EXPECT_EQ(gi.szlPhysSize.cx, static_cast<LONG>(c.Width));
    EXPECT_EQ(gi.szlPhysSize.cy, static_cast<LONG>(c.Height));
    EXPECT_EQ(gi.ulLogPixelsX, c.DpiX);
    EXPECT_EQ(gi.ulLogPixelsY, c.DpiY);
    EXPECT_EQ(gi.ulDevicePelsDPI, c.DpiX);
    EXPECT_EQ(gi.ulHorzSize, c.MmX);
    EXPECT_EQ(gi.ulVertSize, c.MmY);
    EXPECT_EQ(gi.ulAspectXY, c.AspectXY);
    // The constants from here to the dither format do not depend on the form or the orientation.
    EXPECT_EQ(gi.ulVersion, 0x310u);
    EXPECT_EQ(gi.ulTechnology, 2u);
    EXPECT_EQ(gi.cBitsPixel, 24u);
    EXPECT_EQ(gi.ulNumColors, 0xFFFFFFFFu);
    EXPECT_EQ(gi.flTextCaps, 0x10000u);
    EXPECT_EQ(gi.denStyleStep, 12);
    EXPECT_EQ(gi.ulPrimaryOrder, 4u);
    EXPECT_EQ(gi.ulHTPatternSize, 5u);
    EXPECT_EQ(gi.ulHTOutputFormat, 6u);
    EXPECT_EQ(di.iDitherFormat, 5u);
    EXPECT_NE(di.hpalDefault, nullptr);
    // The record keeps the same palette handle that it hands out, which lets it delete the palette
    // when it is disabled.
    EXPECT_EQ(pdev->DefaultPalette, di.hpalDefault);
    EXPECT_EQ(pdev->Devmode->dmPelsWidth, c.Width);
    EXPECT_EQ(pdev->Devmode->dmPelsHeight, c.Height);
    Disable(pdev);
}

INSTANTIATE_TEST_SUITE_P(Table, Geometry, ::testing::ValuesIn(kGeometry),
                         [](const ::testing::TestParamInfo<GeometryCase>& row) {
                             // GoogleTest makes this part of the test's name, so a row's Name must
                             // be unique and hold only letters, digits and underscores.
                             return std::string(row.param.Name);
                         });

TEST_F(PdevTest, LargerCapsBufferGetsZerosBeyondTheRecord) {
    auto bytes = DefaultDevmode();
    // The buffer has 16 words more than the record, filled with a non-zero pattern, so a zero
    // found there later was written by the driver.
    std::vector<ULONG> caps(sizeof(GDIINFO) / 4 + 16, 0xdeadbeef);
    // Non-null handles, so that the null check below shows that each entry was overwritten.
    HSURF patterns[3] = {reinterpret_cast<HSURF>(1), reinterpret_cast<HSURF>(2),
                         reinterpret_cast<HSURF>(3)};
    DEVINFO di{};
    // Called directly because Enable fixes the buffer size at that of GDIINFO. This also skips
    // DrvCompletePDEV, so Disable gets a record that was never completed.
    auto* pdev = PdevOf(DrvEnablePDEV(AsDevmode(bytes), nullptr, 3, patterns,
                                      static_cast<ULONG>(caps.size() * 4), caps.data(), sizeof di,
                                      &di, Hdev(), nullptr, printer_));
    ASSERT_NE(pdev, nullptr);
    for (size_t i = sizeof(GDIINFO) / 4; i < caps.size(); ++i) {
        EXPECT_EQ(caps[i], 0u) << "word " << i;
    }
    for (HSURF p : patterns) {
        EXPECT_EQ(p, nullptr);
    }
    Disable(pdev);
}

TEST_F(PdevTest, NoDevinfoMeansNoPalette) {
    auto bytes = DefaultDevmode();
    GDIINFO gi{};
    // Enable cannot make this call, since it replaces a null DEVINFO with a local one.
    auto* pdev =
        PdevOf(DrvEnablePDEV(AsDevmode(bytes), nullptr, 0, nullptr, sizeof gi,
                             reinterpret_cast<ULONG*>(&gi), 0, nullptr, Hdev(), nullptr, printer_));
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(pdev->DefaultPalette, nullptr);
    Disable(pdev);
}

// An application's two-sided request on a model with a duplex unit.
std::vector<BYTE> TwoSidedRequest() {
    auto bytes = DefaultDevmode();
    DEVMODEW* dm = AsDevmode(bytes);
    dm->dmDuplex = 3;
    PrivateDevmode app = PrivateOf(dm);
    // 0x77 has bit 0x02 set, which the 0x75 stored in the next test lacks.
    app.ModelFlags = 0x77;
    // app is a copy, so the changed flags have to be written back.
    SetPrivate(dm, app);
    return bytes;
}

TEST_F(PdevTest, StoredSettingsWithoutDuplexUnitMakeTheJobOneSided) {
    auto stored = DefaultDevmode();
    PrivateDevmode p = PrivateOf(AsDevmode(stored));
    p.ModelFlags = 0x75; // no duplex unit
    p.HeadPositionAdjust = 61;
    // The settings must be stored before Enable, because they are merged while the record is
    // created.
    StoreDeviceSettings(p);

    auto bytes = TwoSidedRequest();
    CardPdev* pdev = Enable(AsDevmode(bytes));
    ASSERT_NE(pdev, nullptr);
    // The stored 0x75 replaces the application's 0x77, so the request for duplex mode 3 falls back
    // to 1 and the side flags are cleared.
    EXPECT_EQ(pdev->Devmode->dmDuplex, 1);
    EXPECT_EQ(PrivateOf(pdev->Devmode).SideFlags, 0);
    EXPECT_EQ(PrivateOf(pdev->Devmode).ModelFlags, 0x75);
    // 61 differs from the 50 that the default device mode carries, so it can only have come from
    // the store.
    EXPECT_EQ(PrivateOf(pdev->Devmode).HeadPositionAdjust, 61);
    Disable(pdev);
}

TEST_F(PdevTest, StoredSettingsWithAWrongSignatureChangeNothing) {
    auto stored = DefaultDevmode();
    PrivateDevmode p = PrivateOf(AsDevmode(stored));
    // Only the signature is wrong; the rest is still a well-formed default record, so the refusal
    // rests on these four bytes.
    std::memcpy(p.Signature, "UM21", 4);
    // Both values would show if they were merged: flags of 0 would make the job one-sided, and 99
    // would replace the expected 50.
    p.ModelFlags = 0;
    p.HeadPositionAdjust = 99;
    StoreDeviceSettings(p);

    auto bytes = TwoSidedRequest();
    CardPdev* pdev = Enable(AsDevmode(bytes));
    ASSERT_NE(pdev, nullptr);
    EXPECT_EQ(pdev->Devmode->dmDuplex, 3);
    EXPECT_EQ(PrivateOf(pdev->Devmode).SideFlags, 1);
    EXPECT_EQ(PrivateOf(pdev->Devmode).HeadPositionAdjust, 50);
    Disable(pdev);
}

TEST_F(PdevTest, RecordsWithoutUsableSettingsKeepZeroPrivateFields) {
    // No application record: the working record has the driver's public
    // size and a zero private part.
    CardPdev* none = Enable(nullptr);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Devmode->dmSize, 220);
    EXPECT_EQ(PrivateOf(none->Devmode).MacroEnable, 0u);
    EXPECT_EQ(PrivateOf(none->Devmode).ColourFormat[0], 0);
    Disable(none);

    // A record too short to hold its own header is treated the same way.
    std::vector<BYTE> tiny(80, 0);
    auto* dm = reinterpret_cast<DEVMODEW*>(tiny.data());
    // The 80 bytes reach past dmSize at offset 68, so the driver can read the size it must reject,
    // but they are far fewer than the 220 of a full public part.
    dm->dmSize = 10;
    dm->dmSpecVersion = 0x401;
    CardPdev* shortRecord = Enable(dm);
    ASSERT_NE(shortRecord, nullptr);
    EXPECT_EQ(shortRecord->Devmode->dmSize, 220);
    Disable(shortRecord);
}

TEST_F(PdevTest, DataFileNameIsCopied) {
    auto bytes = DefaultDevmode();
    CardPdev* pdev = Enable(AsDevmode(bytes));
    ASSERT_NE(pdev, nullptr);
    ASSERT_NE(pdev->DataFileName, nullptr);
    // The name is no argument of DrvEnablePDEV; it reaches the driver through the engine device
    // behind Hdev().
    EXPECT_EQ(std::u16string(pdev->DataFileName), device_.DataFile);
    EXPECT_EQ(pdev->Printer, printer_);
    EXPECT_EQ(pdev->Hdev, Hdev());
    Disable(pdev);
}

TEST_F(PdevTest, EveryAllocationFailureLeavesNothingBehind) {
    auto bytes = DefaultDevmode();
    // The record and its working device mode are needed; the data file
    // name is not, and creation goes on without it.
    for (size_t n = 1;; ++n) {
        zephra::engine::FailNthAllocation(n);
        CardPdev* pdev = Enable(AsDevmode(bytes));
        // Zero turns the fault off, so that the checks and Disable run with a working pool.
        zephra::engine::FailNthAllocation(0);
        if (n <= 2) {
            EXPECT_EQ(pdev, nullptr) << "allocation " << n;
            // Checked in each round so that the message names the allocation that leaked; the
            // teardown would only show that something did.
            EXPECT_EQ(zephra::engine::GetPoolStats().Outstanding, baseline_) << "allocation " << n;
            continue;
        }
        ASSERT_NE(pdev, nullptr) << "allocation " << n;
        // Must be read before Disable frees the record.
        const bool nameFailed = pdev->DataFileName == nullptr;
        Disable(pdev);
        EXPECT_EQ(zephra::engine::GetPoolStats().Outstanding, baseline_);
        // A missing name means that the fault still hit something, so the next n is tried. If the
        // name is the third allocation, n = 3 goes round again and n = 4 stops.
        if (!nameFailed) {
            break; // the Nth allocation no longer happens: all were tried
        }
    }
}

TEST_F(PdevTest, InvalidRecordsAreRefused) {
    EngSetLastError(0);
    // DrvCompletePDEV and DrvDisablePDEV return nothing, so the last error is the only sign of a
    // refusal.
    DrvCompletePDEV(nullptr, Hdev());
    EXPECT_EQ(EngGetLastError(), 87u);
    EngSetLastError(0);
    DrvDisablePDEV(nullptr);
    EXPECT_EQ(EngGetLastError(), 87u);

    auto bytes = DefaultDevmode();
    CardPdev* pdev = Enable(AsDevmode(bytes));
    ASSERT_NE(pdev, nullptr);
    EngSetLastError(0);
    EXPECT_FALSE(DrvResetPDEV(reinterpret_cast<DHPDEV>(pdev), nullptr));
    EXPECT_EQ(EngGetLastError(), 87u);
    // A record whose end signature is damaged is not valid either.
    pdev->SignatureEnd[0] = 'x';
    EngSetLastError(0);
    DrvCompletePDEV(reinterpret_cast<DHPDEV>(pdev), Hdev());
    EXPECT_EQ(EngGetLastError(), 87u);
    // The signature must be whole again before Disable, since a refused record would stay
    // allocated and fail the teardown.
    pdev->SignatureEnd[0] = 'T';
    Disable(pdev);
}

TEST_F(PdevTest, ResetHandsTheDocumentToTheNewRecord) {
    auto bytes = DefaultDevmode();
    CardPdev* old = Enable(AsDevmode(bytes));
    CardPdev* fresh = Enable(AsDevmode(bytes));
    ASSERT_NE(old, nullptr);
    ASSERT_NE(fresh, nullptr);
    // Gives the old record a loaded module and its function pointers, so that the reset has a
    // binding to move.
    ASSERT_TRUE(BindFileModule(old));
    old->PageCount = 1;
    old->Side = 0;
    old->DocStarted = 1;
    old->BlackLayerActive = 1;
    old->Fpp = 45;
    // These blocks must come from the driver's pool: the test never frees them, and the record
    // that holds them at the end has to.
    old->HeldPanels.Data = static_cast<BYTE*>(PoolAlloc(64));
    old->HeldPanels.Used = 64;
    old->HeldPanels.HasYellow = 1;
    old->TrackData[1] = static_cast<char*>(PoolAlloc(8));
    // Saved now because the reset clears the field in the old record.
    HANDLE module = old->FileModule;

    ASSERT_TRUE(DrvResetPDEV(reinterpret_cast<DHPDEV>(old), reinterpret_cast<DHPDEV>(fresh)));
    EXPECT_EQ(fresh->PageCount, 1u);
    EXPECT_EQ(fresh->DocStarted, 1u);
    EXPECT_EQ(fresh->Fpp, 45);
    EXPECT_EQ(fresh->HeldPanels.Used, 64u);
    EXPECT_EQ(fresh->HeldPanels.HasYellow, 1u);
    EXPECT_EQ(fresh->FileModule, module);
    EXPECT_NE(fresh->OpenFile, nullptr);
    EXPECT_NE(fresh->TrackData[1], nullptr);
    // Ownership moves rather than being shared. A pointer left in the old record would let its
    // Disable free or unload what the new one still uses.
    EXPECT_EQ(old->FileModule, nullptr);
    EXPECT_EQ(old->OpenFile, nullptr);
    EXPECT_EQ(old->TrackData[1], nullptr);
    EXPECT_EQ(old->HeldPanels.Data, nullptr);
    // The new record keeps its own settings and palette.
    EXPECT_NE(fresh->Devmode, old->Devmode);
    EXPECT_NE(fresh->DefaultPalette, old->DefaultPalette);

    // The old record goes first, while the new one still needs the module, so the count must stay
    // at 1 until the second Disable.
    Disable(old);
    EXPECT_EQ(zephra::engine::LoadedImageCount(), 1u) << "the binding moved, it must stay loaded";
    Disable(fresh);
    EXPECT_EQ(zephra::engine::LoadedImageCount(), 0u);
    EXPECT_EQ(zephra::engine::LivePaletteCount(), 0u);
}

} // namespace
