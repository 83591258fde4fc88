// A zero-filled device record with the driver's default settings and a
// page of a chosen size, for the imaging tests; and an in-memory
// file-access module, so curve files can be served without a disk.
#pragma once

#include "platform/engine/pool.h"
#include "render/device/pool.h"
#include "render/imaging/imaging_ops.h"
#include "tests/support/devmode_builder.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zephra::test {

// The page and record of one card side.
class TestSide {
  public:
    TestSide(LONG width, LONG height, SHORT orientation = DMORIENT_LANDSCAPE)
        : devmode_(DefaultDevmode()) {
        std::memset(&pdev_, 0, sizeof pdev_);
        pdev_.Devmode = AsDevmode(devmode_);
        pdev_.Devmode->dmOrientation = orientation;
        pdev_.Devmode->dmPelsWidth = static_cast<DWORD>(width);
        pdev_.Devmode->dmPelsHeight = static_cast<DWORD>(height);
        pdev_.Fpp = 50;
        pdev_.BlackLayerActive = 1;
        Resize(width, height);
    }
    ~TestSide() {
        PoolFree(pdev_.Panels.Data);
        PoolFree(pdev_.Tables);
    }
    TestSide(const TestSide&) = delete;
    TestSide& operator=(const TestSide&) = delete;

    void Resize(LONG width, LONG height) {
        colour_.assign(static_cast<size_t>(BitmapStride(width, 24)) * height, 0xFF);
        black_.assign(static_cast<size_t>(BitmapStride(width, 1)) * height, 0xFF);
        BITMAPINFOHEADER& c = pdev_.ColourInfo;
        c = {};
        c.biSize = 40;
        c.biWidth = width;
        c.biHeight = height;
        c.biPlanes = 1;
        c.biBitCount = 24;
        c.biSizeImage = static_cast<DWORD>(colour_.size());
        BITMAPINFOHEADER& b = pdev_.BlackInfo.Header;
        b = c;
        b.biBitCount = 1;
        b.biSizeImage = static_cast<DWORD>(black_.size());
        pdev_.BlackInfo.Colours[1] = {0xFF, 0xFF, 0xFF, 0};
        pdev_.ColourBits = colour_.data();
        pdev_.BlackBits = black_.data();
    }

    CardPdev* Pdev() { return &pdev_; }
    // The private settings, read and written in place.
    PrivateDevmode* S() { return PrivatePart(pdev_.Devmode); }
    LONG Width() const { return pdev_.ColourInfo.biWidth; }
    LONG Height() const { return pdev_.ColourInfo.biHeight; }
    LONG ColourStride() const { return BitmapStride(Width(), 24); }
    LONG BlackStride() const { return BitmapStride(Width(), 1); }
    std::vector<BYTE>& Colour() { return colour_; }
    std::vector<BYTE>& Black() { return black_; }

    BYTE* Pixel(LONG x, LONG y) { return colour_.data() + y * ColourStride() + x * 3; }
    void SetPixel(LONG x, LONG y, BYTE r, BYTE g, BYTE b) {
        BYTE* p = Pixel(x, y);
        p[0] = b;
        p[1] = g;
        p[2] = r;
    }
    // TRUE where the resin layer is black.
    bool Resin(LONG x, LONG y) const {
        return (black_[y * BlackStride() + x / 8] & (0x80 >> (x % 8))) == 0;
    }
    void SetResin(LONG x, LONG y, bool on) {
        BYTE& b = black_[y * BlackStride() + x / 8];
        b = static_cast<BYTE>(on ? (b & ~(0x80 >> (x % 8))) : (b | (0x80 >> (x % 8))));
    }

    // Start of document: dot map and curves.
    void StartDocument() {
        BuildDotMap(&pdev_);
        LoadCurves(S()->GammaCurve, &pdev_);
    }
    std::vector<BYTE> PanelBytes() const {
        const PanelSet& p = pdev_.Panels;
        return p.Data ? std::vector<BYTE>(p.Data, p.Data + p.Used) : std::vector<BYTE>();
    }
    void ClearPanels() {
        PoolFree(pdev_.Panels.Data);
        std::memset(&pdev_.Panels, 0, sizeof pdev_.Panels);
    }

  private:
    std::vector<BYTE> devmode_;
    CardPdev pdev_;
    std::vector<BYTE> colour_;
    std::vector<BYTE> black_;
};

// Files served to the record's file-access entry points, by path. Counts
// the calls so the reader's protocol can be checked.
struct FakeFiles {
    static std::map<std::u16string, std::string>& Files() {
        static std::map<std::u16string, std::string> files;
        return files;
    }
    struct Calls {
        int Open = 0;
        int Read = 0;
        int Close = 0;
        int Open_failed = 0;
    };
    static Calls& Count() {
        static Calls calls;
        return calls;
    }
    static DWORD APIENTRY Open(const WCHAR* path, HANDLE* file, DWORD* size) {
        ++Count().Open;
        auto it = Files().find(std::u16string(path));
        if (it == Files().end()) {
            ++Count().Open_failed;
            return 2;
        }
        *file = &it->second;
        *size = static_cast<DWORD>(it->second.size());
        return 0;
    }
    static DWORD APIENTRY Read(HANDLE file, PVOID buffer, DWORD count, DWORD* read) {
        ++Count().Read;
        const auto* text = static_cast<const std::string*>(file);
        if (count > text->size()) {
            return 30;
        }
        std::memcpy(buffer, text->data(), count);
        *read = count;
        return 0;
    }
    static DWORD APIENTRY Close(HANDLE) {
        ++Count().Close;
        return 0;
    }
    // Binds the fake module to a record and names its data file.
    static void Bind(CardPdev* pdev, const WCHAR* dataFile) {
        pdev->OpenFile = Open;
        pdev->ReadFile = Read;
        pdev->CloseFile = Close;
        pdev->DataFileName = const_cast<WCHAR*>(dataFile);
    }
    static void Reset() {
        Files().clear();
        Count() = {};
    }
};

// What a whole side made and left: its result, its pages after it, its
// panels and the panel counts (without the buffer's address).
struct SideResult {
    BOOL Ok;
    std::vector<BYTE> Colour;
    std::vector<BYTE> Black;
    std::vector<BYTE> Panels;
    PanelSet Set;
};
inline SideResult WholeSide(TestSide& s) {
    SideResult r;
    r.Ok = ProduceSidePanels(s.Pdev());
    r.Colour = s.Colour();
    r.Black = s.Black();
    r.Panels = s.PanelBytes();
    r.Set = s.Pdev()->Panels;
    r.Set.Data = nullptr;
    return r;
}

// The header of a bottom-up bitmap of the given size and depth with its
// image size filled in, for steps that take a page without a side.
inline BITMAPINFOHEADER BitmapHeader(LONG w, LONG h, WORD bits) {
    BITMAPINFOHEADER info{};
    info.biSize = 40;
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = bits;
    info.biSizeImage = static_cast<DWORD>(BitmapStride(w, bits) * h);
    return info;
}

// CR LF line ends, as the data file is written.
inline std::string Crlf(const std::string& lf) {
    std::string out;
    for (char c : lf) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// The producer of one panel kind: the resin layer, the diffusion black or
// one dye.
inline BOOL ProducePanelOfKind(CardPdev* pdev, int kind) {
    if (kind == kPanelResin) {
        return ProduceResinPanel(pdev);
    }
    if (kind == kPanelDiffusion) {
        return ProduceDiffusionBlackPanel(pdev);
    }
    return ProduceColourPanel(pdev, kind);
}

} // namespace zephra::test
