// Whole documents through the rendering module's page flow, on device
// records enabled directly on the module's code, with an installed printer
// behind them and a recording sink on its handle.
//
// Pages are drawn by writing the page bitmaps' bytes, so these tests depend
// on the flow, the header writer and the imaging code, not on the drawing
// hooks. The expected stream of a side comes from a second, independent
// device record that is put into the state the side must be written in
// (its side, one- or two-sided header, its track data) and writes header
// and panels once, directly; the flow must reproduce those bytes in the
// right order and framing.
#pragma once

#include "platform/base/root.h"
#include "platform/engine/device.h"
#include "platform/engine/pool.h"
#include "platform/spooler/printer.h"
#include "platform/spooler/sink.h"
#include "render/device/pdev.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zephra::test {

using Bytes = std::vector<uint8_t>;

// What a test page holds.
enum class Ink {
    Blank,  // nothing
    Yellow, // one yellow rectangle, nothing else
    Colour, // red, blue and grey areas
    Resin,  // black in the resin layer only
};

// Tracks 1..3; nullptr leaves a track as it is.
using Tracks = std::array<const char*, 3>;
constexpr Tracks kNoTracks = {nullptr, nullptr, nullptr};

// The document settings a test varies.
struct DocSettings {
    bool BothSides = false;
    BYTE FrontSecure = 0; // SecureOvercoat of each side
    BYTE BackSecure = 0;
    DWORD EncodeOnly = 0; // a printer-wide setting: stored, not in the job's record
    SHORT Copies = 1;
    // A custom card size in tenths of millimetres (0: the standard card),
    // for documents that must be cheap to print many times.
    SHORT CustomWidth = 0;
    SHORT CustomLength = 0;
};

// The two page bitmaps of one device record, made by the test so that the
// page can be written byte by byte.
struct PageBitmaps {
    std::vector<BYTE> Colour;
    std::vector<BYTE> Black;
    SURFOBJ ColourObj{};
    SURFOBJ BlackObj{};
    void Attach(CardPdev* pdev, LONG cx, LONG cy);
    void Draw(Ink ink);
};

class Host;

// One enabled device record with its page bitmaps.
class Record {
  public:
    Record(Host& host, const Bytes& devmode);
    ~Record();
    Record(const Record&) = delete;
    Record& operator=(const Record&) = delete;

    CardPdev* Pdev() const { return pdev_; }
    SURFOBJ* Surface() { return &bitmaps_.ColourObj; }
    PageBitmaps& Bitmaps() { return bitmaps_; }
    // DrvDisablePDEV now rather than at the end of the test (the old record
    // of a reset); a second call does nothing.
    void Disable();

  private:
    CardPdev* pdev_ = nullptr;
    PageBitmaps bitmaps_;
};

// A printer handle with a recording sink, and the engine's device record
// that device records are enabled on.
class Host {
  public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    HANDLE Handle() const { return handle_; }
    HDEV Hdev() { return engine::HdevOf(&device_); }
    engine::EngineDevice& Device() { return device_; }
    spooler::RecordingSink& Sink() { return sink_; }
    // Writes go to the handle's real job and spool file from now on.
    void UseRealSpool() { spooler::InstallSink(handle_, nullptr); }

  private:
    HANDLE handle_ = nullptr;
    spooler::RecordingSink sink_;
    engine::EngineDevice device_{};
};

// The application's device mode for the settings.
Bytes MakeDevmode(const DocSettings& settings);
// Stores the printer-wide block: a duplex unit and an encoder fitted, and
// the encode-only switch.
void StoreDeviceSettings(spooler::Store& store, const DocSettings& settings);

// Store track data as the capture does when it meets stripe text. FALSE
// when a track could not be stored.
bool StoreTracks(CardPdev* pdev, const Tracks& tracks, bool expectStored = true);

// The bytes one side must be written as: its job header and panel blocks,
// with the device record in the given state.
struct SideState {
    Ink PageInk = Ink::Blank;
    DWORD Side = 0;
    bool OneSidedHeader = false; // a held front sent alone
    Tracks TrackData = kNoTracks;
};
Bytes ExpectedSide(Host& oracle, const Bytes& devmode, const SideState& state);
// An encode-only card: the header and FS ETX.
Bytes ExpectedEncodeOnlyCard(Host& oracle, const Bytes& devmode, const Tracks& tracks);
Bytes StartWord(bool holographic);

std::string Hex(const Bytes& bytes, size_t from = 0, size_t count = 48);
// Where two streams first differ, for failure messages.
std::string FirstDifference(const Bytes& got, const Bytes& expected);

} // namespace zephra::test
