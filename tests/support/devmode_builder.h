// Building device mode records for tests: the driver's defaults, or a bare
// public part, with fields set by the test.
#pragma once

#include "common/devmode.h"

#include <cstring>
#include <vector>

namespace zephra::test {

// A 676-byte record with the interface side's defaults.
inline std::vector<BYTE> DefaultDevmode(const char16_t* printer = u"Zephra") {
    std::vector<BYTE> bytes(kFullDevmodeSize);
    SetDevmodeDefaults(reinterpret_cast<DEVMODEW*>(bytes.data()), printer);
    return bytes;
}

inline DEVMODEW* AsDevmode(std::vector<BYTE>& bytes) {
    return reinterpret_cast<DEVMODEW*>(bytes.data());
}

// A private part copied out of a record (aligned, for reading fields).
inline PrivateDevmode PrivateOf(const DEVMODEW* record) {
    PrivateDevmode p;
    std::memcpy(&p, PrivatePart(record), sizeof p);
    return p;
}
inline void SetPrivate(DEVMODEW* record, const PrivateDevmode& p) {
    std::memcpy(PrivatePart(record), &p, sizeof p);
}

} // namespace zephra::test
