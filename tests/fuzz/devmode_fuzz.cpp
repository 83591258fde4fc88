// The device mode merge and conversion over a record of the fuzzer's bytes,
// allocated to exactly the size it declares (never less than the header
// that declares it): into the interface module's whole record, into a
// record of the caller's sizes as the renderer builds it, and converted
// into the current and the old layout. The same bytes are also taken as
// the printer's stored device settings ("Private devmode", which
// `printer set-data --binary` writes).
#include "common/devmode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kHeaderBytes = offsetof(DEVMODEW, dmFields);
constexpr WORD kOldPublicSize = 188;

DEVMODEW* AsDevmode(std::vector<uint8_t>& bytes) {
    return reinterpret_cast<DEVMODEW*>(bytes.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        const std::vector<uint8_t> stored(data, data + size);
        std::vector<uint8_t> record(kFullDevmodeSize);
        SetDevmodeDefaults(AsDevmode(record), u"fuzz");
        ApplyStoredDeviceSettings(AsDevmode(record), stored.empty() ? nullptr : stored.data(),
                                  static_cast<DWORD>(stored.size()));
    }
    if (size < kHeaderBytes) {
        return 0;
    }
    DEVMODEW header;
    std::memcpy(&header, data, kHeaderBytes);
    const size_t declared =
        std::max(kHeaderBytes, size_t{header.dmSize} + size_t{header.dmDriverExtra});
    std::vector<uint8_t> source(declared, 0);
    std::memcpy(source.data(), data, std::min(size, declared));
    const DEVMODEW* src = AsDevmode(source);

    std::vector<uint8_t> whole(kFullDevmodeSize);
    SetDevmodeDefaults(AsDevmode(whole), u"fuzz");
    MergeDevmode(AsDevmode(whole), src);

    if (DevmodeVersion(src) != 0) {
        size_t room = std::max<size_t>(declared, kFullDevmodeSize);
        room = std::max<size_t>(room, size_t{src->dmSize} + kPrivateDevmodeSize);
        std::vector<uint8_t> working(room, 0);
        DEVMODEW* w = AsDevmode(working);
        w->dmSize = src->dmSize;
        w->dmDriverExtra = src->dmDriverExtra;
        w->dmSpecVersion = kDevmodeSpecVersion;
        w->dmDriverVersion = kDevmodeDriverVersion;
        MergeDevmode(w, src);
        NormaliseOrientation(w);
        ClampAreas(w);
        SyncDuplex(w);
        KeepResinChoiceConsistent(w);
    }

    std::vector<uint8_t> current(kFullDevmodeSize);
    SetDevmodeDefaults(AsDevmode(current), u"fuzz");
    CopyDevmode(src, AsDevmode(current));
    // The old layout as the conversion asks for it: a buffer of exactly
    // that size whose header names it.
    std::vector<uint8_t> old(kOldPublicSize + kPrivateDevmodeSize, 0);
    AsDevmode(old)->dmSpecVersion = 0x0320;
    AsDevmode(old)->dmSize = kOldPublicSize;
    AsDevmode(old)->dmDriverVersion = 0x0350;
    AsDevmode(old)->dmDriverExtra = kPrivateDevmodeSize;
    CopyDevmode(src, AsDevmode(old));
    return 0;
}
