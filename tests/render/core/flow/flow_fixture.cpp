/*
 * Gives the flow tests their pages, device records and expected bytes. A Record enables a device
 * record on a Host and attaches bitmaps that live in the test's own vectors, so drawing a page
 * means writing memory. The functions for expected output enable a Record of their own, start a
 * document, set the wanted state by hand, empty the sink and call the writers directly; what the
 * sink then holds is the answer. A printer named "Zephra" has to be installed before a Host is
 * made, and a Host has to outlive the Records enabled on it.
 */
#include "tests/render/core/flow/flow_fixture.h"

#include "platform/spooler/install.h"
#include "render/commands/header.h"
#include "render/core/capture.h"
#include "render/core/driver.h"
#include "render/device/spool.h"
#include "render/imaging/imaging.h"
#include "tests/support/devmode_builder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>

namespace zephra::test {

namespace {

// Points outside the page are dropped. The row stride is lDelta, not three times the width: on a
// page 5 pixels wide lDelta is 16, so pixel (2, 1) starts at byte 16 + 6 = 22.
void SetPixel(PageBitmaps& b, LONG x, LONG y, BYTE blue, BYTE green, BYTE red) {
    const auto& o = b.ColourObj;
    if (x < 0 || y < 0 || x >= o.sizlBitmap.cx || y >= o.sizlBitmap.cy) {
        return;
    }
    BYTE* p = b.Colour.data() + static_cast<size_t>(y) * static_cast<size_t>(o.lDelta) +
              static_cast<size_t>(x) * 3;
    p[0] = blue;
    p[1] = green;
    p[2] = red;
}

void FillRect(PageBitmaps& b, LONG left, LONG top, LONG right, LONG bottom, BYTE blue, BYTE green,
              BYTE red) {
    for (LONG y = top; y < bottom; ++y) {
        for (LONG x = left; x < right; ++x) {
            SetPixel(b, x, y, blue, green, red);
        }
    }
}

// Black is a cleared bit here, so a rectangle is drawn by clearing bits, leftmost pixel in the
// highest bit. Pixel 10 lies in byte 1 under the mask 0x80 >> 2 = 0x20. Only the right and bottom
// edges are clipped; left and top must not be negative.
void ResinRect(PageBitmaps& b, LONG left, LONG top, LONG right, LONG bottom) {
    const auto& o = b.BlackObj;
    for (LONG y = top; y < bottom && y < o.sizlBitmap.cy; ++y) {
        for (LONG x = left; x < right && x < o.sizlBitmap.cx; ++x) {
            BYTE& byte = b.Black[static_cast<size_t>(y) * static_cast<size_t>(o.lDelta) +
                                 static_cast<size_t>(x / 8)];
            byte = static_cast<BYTE>(byte & ~(0x80 >> (x % 8)));
        }
    }
}

// Points the record at the test's pixels and describes them in bitmap headers. The record only
// borrows the memory, so the vectors must keep their size until the panels have been produced.
void Describe(CardPdev* p, PageBitmaps& b) {
    p->ColourBits = b.Colour.data();
    std::memset(&p->ColourInfo, 0, sizeof p->ColourInfo);
    p->ColourInfo.biSize = 40;
    p->ColourInfo.biWidth = b.ColourObj.sizlBitmap.cx;
    p->ColourInfo.biHeight = b.ColourObj.sizlBitmap.cy;
    p->ColourInfo.biPlanes = 1;
    p->ColourInfo.biBitCount = 24;
    p->ColourInfo.biSizeImage = b.ColourObj.cjBits;
    p->BlackBits = b.Black.data();
    std::memset(&p->BlackInfo, 0, sizeof p->BlackInfo);
    p->BlackInfo.Header.biSize = 40;
    p->BlackInfo.Header.biWidth = b.BlackObj.sizlBitmap.cx;
    p->BlackInfo.Header.biHeight = b.BlackObj.sizlBitmap.cy;
    p->BlackInfo.Header.biPlanes = 1;
    p->BlackInfo.Header.biBitCount = 1;
    p->BlackInfo.Header.biSizeImage = b.BlackObj.cjBits;
    // Entry 0 stays all zero from the memset, which is black, so a cleared bit means ink and a set
    // bit means white paper.
    p->BlackInfo.Colours[1] = {0xFF, 0xFF, 0xFF, 0};
}

} // namespace

void PageBitmaps::Attach(CardPdev* pdev, LONG cx, LONG cy) {
    // Both strides are rounded up to whole groups of four bytes. For cx = 5 the colour row is (15
    // + 3) & ~3 = 16 bytes and the resin row 4; at cx = 33 the resin row grows to 8.
    const LONG colourDelta = (cx * 3 + 3) & ~3;
    const LONG blackDelta = ((cx + 31) / 32) * 4;
    Colour.assign(static_cast<size_t>(colourDelta) * static_cast<size_t>(cy), 0xFF);
    Black.assign(static_cast<size_t>(blackDelta) * static_cast<size_t>(cy), 0xFF);
    // The surface keeps raw pointers into the vector, so this runs after both assigns, and the
    // vectors must not be resized afterwards.
    auto fill = [&](SURFOBJ& o, std::vector<BYTE>& bits, LONG delta, ULONG format) {
        o = SURFOBJ{};
        o.dhpdev = reinterpret_cast<DHPDEV>(pdev);
        o.sizlBitmap = {cx, cy};
        o.cjBits = static_cast<ULONG>(bits.size());
        o.pvBits = bits.data();
        o.pvScan0 = bits.data();
        o.lDelta = delta;
        o.iBitmapFormat = format;
        o.iType = STYPE_BITMAP;
        o.fjBitmap = BMF_TOPDOWN;
    };
    fill(ColourObj, Colour, colourDelta, BMF_24BPP);
    fill(BlackObj, Black, blackDelta, BMF_1BPP);
    // Also borrowed: Record::Disable takes this pointer out again before the record is disabled.
    pdev->BlackSurfObj = &BlackObj;
}

// Shapes are placed in thousandths of the page, so that a page of any size
// holds them.
void PageBitmaps::Draw(Ink ink) {
    const LONG w = ColourObj.sizlBitmap.cx;
    const LONG h = ColourObj.sizlBitmap.cy;
    // Multiplying before dividing keeps the precision; the result is rounded down, so 50
    // thousandths of 1011 pixels is 50550 / 1000 = 50.
    auto x = [w](LONG permille) { return w * permille / 1000; };
    auto y = [h](LONG permille) { return h * permille / 1000; };
    switch (ink) {
    case Ink::Blank:
        break;
    case Ink::Yellow:
        FillRect(*this, x(100), y(150), x(300), y(300), 0x00, 0xFF, 0xFF);
        break;
    case Ink::Colour:
        FillRect(*this, x(50), y(80), x(250), y(400), 0x00, 0x00, 0xFF);
        FillRect(*this, x(300), y(120), x(500), y(470), 0xFF, 0x00, 0x00);
        FillRect(*this, x(520), y(150), x(600), y(620), 0x80, 0x80, 0x80);
        break;
    case Ink::Resin:
        ResinRect(*this, x(100), y(620), x(600), y(700));
        break;
    }
}

Host::Host() {
    handle_ = spooler::OpenPrinterHandle("Zephra");
    EXPECT_NE(handle_, nullptr);
    EXPECT_TRUE(spooler::InstallSink(handle_, &sink_));
    device_.Magic = engine::kEngineDeviceMagic;
    device_.DriverPath = std::u16string(base::kDriverVersionDirectory) + u"\\zephraq7.dll";
    device_.DataFile = std::u16string(base::kDriverVersionDirectory) + u"\\zephraq7.ini";
    device_.Printer = handle_;
}

Host::~Host() {
    // The sink is a member and is destroyed after this body, so the handle must let go of it
    // first.
    spooler::InstallSink(handle_, nullptr);
    spooler::ClosePrinterHandle(handle_);
}

Record::Record(Host& host, const Bytes& devmode) {
    // The entry point takes a writable pointer; the copy keeps the caller's device mode constant.
    Bytes copy = devmode;
    GDIINFO caps{};
    DEVINFO info{};
    pdev_ = PdevOf(DrvEnablePDEV(reinterpret_cast<DEVMODEW*>(copy.data()), nullptr, 0, nullptr,
                                 sizeof caps, reinterpret_cast<ULONG*>(&caps), sizeof info, &info,
                                 host.Hdev(), nullptr, host.Handle()));
    if (pdev_ == nullptr) {
        return;
    }
    DrvCompletePDEV(reinterpret_cast<DHPDEV>(pdev_), host.Hdev());
    host.Device().Pdev = reinterpret_cast<DHPDEV>(pdev_);
    // The bitmaps take the resolution reported in caps, so they can only be made once enabling has
    // succeeded. After a failure Pdev() stays null, which callers check.
    bitmaps_.Attach(pdev_, static_cast<LONG>(caps.ulHorzRes), static_cast<LONG>(caps.ulVertRes));
}

Record::~Record() {
    Disable();
}

void Record::Disable() {
    if (pdev_ == nullptr) {
        return;
    }
    // The bitmaps are the test's own, not the engine's.
    pdev_->BlackSurfObj = nullptr;
    DrvDisablePDEV(reinterpret_cast<DHPDEV>(pdev_));
    // Cleared so that the destructor does not disable the same record again after an explicit
    // call.
    pdev_ = nullptr;
}

Bytes MakeDevmode(const DocSettings& settings) {
    Bytes bytes = DefaultDevmode();
    DEVMODEW* dm = AsDevmode(bytes);
    if (settings.CustomWidth != 0) {
        dm->dmPaperSize = DMPAPER_USER;
        dm->dmPaperWidth = settings.CustomWidth;
        dm->dmPaperLength = settings.CustomLength;
        dm->dmFields |= DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH;
    }
    // This is a copy; the changes below reach the device mode only through SetPrivate.
    PrivateDevmode p = PrivateOf(dm);
    p.ModelFlags |= kModelDuplexUnit | kModelEncoder;
    p.OvercoatOptions[0].SecureOvercoat = settings.FrontSecure;
    p.OvercoatOptions[1].SecureOvercoat = settings.BackSecure;
    dm->dmFields |= DM_DUPLEX | DM_COPIES;
    if (settings.BothSides) {
        p.SideFlags = kSideBoth;
        dm->dmDuplex = DMDUP_HORIZONTAL; // the merge takes only this one as duplex
    } else {
        p.SideFlags = 0;
        dm->dmDuplex = DMDUP_SIMPLEX;
    }
    dm->dmCopies = settings.Copies;
    SetPrivate(dm, p);
    return bytes;
}

void StoreDeviceSettings(spooler::Store& store, const DocSettings& settings) {
    Bytes bytes = DefaultDevmode();
    PrivateDevmode p = PrivateOf(AsDevmode(bytes));
    p.ModelFlags |= kModelDuplexUnit | kModelEncoder;
    // The encode-only switch is set here and not in MakeDevmode, so a test that needs it must
    // store the settings before enabling its record.
    p.EncodeOnly = settings.EncodeOnly;
    spooler::DataValue v{spooler::kRegBinary,
                         Bytes(reinterpret_cast<const uint8_t*>(&p),
                               reinterpret_cast<const uint8_t*>(&p) + sizeof p)};
    ASSERT_TRUE(store.SetData("Zephra", "Private devmode", v));
}

// Null entries are skipped and do not count as failures, so kNoTracks gives true.
bool StoreTracks(CardPdev* pdev, const Tracks& tracks, bool expectStored) {
    bool all = true;
    for (int t = 0; t < 3; ++t) {
        if (tracks[static_cast<size_t>(t)] != nullptr) {
            const bool stored = StoreTrack(pdev, t, tracks[static_cast<size_t>(t)]) != FALSE;
            if (expectStored) {
                EXPECT_TRUE(stored) << "track " << t + 1;
            }
            all = all && stored;
        }
    }
    return all;
}

Bytes ExpectedSide(Host& oracle, const Bytes& devmode, const SideState& state) {
    Record r(oracle, devmode);
    CardPdev* p = r.Pdev();
    EXPECT_NE(p, nullptr);
    if (p == nullptr) {
        return {};
    }
    EXPECT_TRUE(DrvStartDoc(r.Surface(), nullptr, 1));
    EXPECT_TRUE(DrvStartPage(r.Surface()));
    p->Side = state.Side;
    r.Bitmaps().Draw(state.PageInk);
    StoreTracks(p, state.TrackData);
    Describe(p, r.Bitmaps());
    // Drops whatever starting the document may have written, so that the answer holds the header
    // and panels alone.
    oracle.Sink().Clear();
    EXPECT_TRUE(ProduceSidePanels(p));
    PrivateDevmode* settings = Settings(p);
    const BYTE sideFlags = settings->SideFlags;
    const SHORT duplex = p->Devmode->dmDuplex;
    // Two-sidedness is recorded in the private flags and in dmDuplex, so both change together.
    // They change after the panels are made, and the saved values go back before the document
    // ends.
    if (state.OneSidedHeader) {
        settings->SideFlags = static_cast<BYTE>(sideFlags & ~kSideBoth);
        p->Devmode->dmDuplex = DMDUP_SIMPLEX;
    }
    EXPECT_TRUE(WriteJobHeader(p));
    EXPECT_TRUE(WritePanels(p));
    // Taken before the document is ended, so nothing written by that can slip into the answer.
    Bytes bytes = oracle.Sink().Bytes();
    settings->SideFlags = sideFlags;
    p->Devmode->dmDuplex = duplex;
    FreePanelSet(&p->Panels);
    DiscardTrackData(p);
    p->Side = 1; // nothing held: the end of the document writes nothing
    EXPECT_TRUE(DrvEndDoc(r.Surface(), 0));
    return bytes;
}

Bytes ExpectedEncodeOnlyCard(Host& oracle, const Bytes& devmode, const Tracks& tracks) {
    Record r(oracle, devmode);
    CardPdev* p = r.Pdev();
    EXPECT_NE(p, nullptr);
    if (p == nullptr) {
        return {};
    }
    EXPECT_TRUE(DrvStartDoc(r.Surface(), nullptr, 1));
    EXPECT_TRUE(DrvStartPage(r.Surface()));
    StoreTracks(p, tracks);
    oracle.Sink().Clear();
    EXPECT_TRUE(WriteJobHeader(p));
    Bytes bytes = oracle.Sink().Bytes();
    // Without panels there is nothing after the header to close the card, so the two closing bytes
    // are added by hand.
    bytes.push_back(0x1C);
    bytes.push_back(0x03);
    DiscardTrackData(p);
    EXPECT_TRUE(DrvEndDoc(r.Surface(), 0));
    return bytes;
}

Bytes StartWord(bool holographic) {
    return {0x00, 0x00, 0x10, static_cast<uint8_t>(holographic ? 0x01 : 0x00)};
}

std::string Hex(const Bytes& bytes, size_t from, size_t count) {
    std::string out;
    // Two digits, a space and the terminator fill the buffer exactly.
    char buf[4];
    for (size_t i = from; i < bytes.size() && i < from + count; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
        out += buf;
    }
    return out;
}

// If one stream is the beginning of the other, the difference is reported at the shorter length: 3
// matching bytes against 5 give byte 3.
std::string FirstDifference(const Bytes& got, const Bytes& expected) {
    size_t i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i]) {
        ++i;
    }
    if (i == got.size() && i == expected.size()) {
        return "equal";
    }
    // Shows up to 8 bytes of context before the difference; a difference at byte 20 prints bytes
    // 12 to 35.
    const size_t from = i < 8 ? 0 : i - 8;
    return "got " + std::to_string(got.size()) + " bytes, expected " +
           std::to_string(expected.size()) + "; first difference at byte " + std::to_string(i) +
           "\n  got      @" + std::to_string(from) + ": " + Hex(got, from, 24) + "\n  expected @" +
           std::to_string(from) + ": " + Hex(expected, from, 24);
}

} // namespace zephra::test
