// The two luminances of the imaging code, by tables of weighted channel
// values: each entry is already multiplied by 2^19 / 100 (rounded up), so
// that a shift does the division: (sum * 5243) >> 19 is sum / 100 for
// every sum up to 255 * 100. The pixel loops would otherwise wait on the
// multiplier for every pixel.
#pragma once

#include "win_types.h"

constexpr unsigned kHundredthScale = 5243;
constexpr int kHundredthShift = 19;

struct Weighted {
    DWORD Value[256];
    constexpr explicit Weighted(unsigned weight) : Value() {
        for (unsigned i = 0; i < 256; ++i) {
            Value[i] = weight * i * kHundredthScale;
        }
    }
};
inline constexpr Weighted kTimes30(30);
inline constexpr Weighted kTimes59(59);
inline constexpr Weighted kTimes11(11);

constexpr bool HundredthsExact() {
    for (unsigned sum = 0; sum <= 255 * 100; ++sum) {
        if ((sum * kHundredthScale) >> kHundredthShift != sum / 100) {
            return false;
        }
    }
    return true;
}
static_assert(HundredthsExact(), "the scaled tables divide by 100 exactly");

// Of a 24-bit pixel stored blue, green, red. The KR conversions weigh blue
// by 30 and red by 11: (30 B + 59 G + 11 R) / 100.
inline int ConversionLuminance(const BYTE* pixel) {
    const DWORD sum =
        kTimes30.Value[pixel[0]] + kTimes59.Value[pixel[1]] + kTimes11.Value[pixel[2]];
    return static_cast<int>(sum >> kHundredthShift);
}
// The diffusion black panel's: (59 G + 30 R + 11 B) / 100.
inline int PanelLuminance(const BYTE* pixel) {
    const DWORD sum =
        kTimes59.Value[pixel[1]] + kTimes30.Value[pixel[2]] + kTimes11.Value[pixel[0]];
    return static_cast<int>(sum >> kHundredthShift);
}
