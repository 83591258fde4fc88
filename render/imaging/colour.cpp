// Colour matching of the 24-bit page, and the pool as the scratch memory of
// the shared table routine (intensity and contrast live in common/, since
// the interface module's preview uses them too).
#include "render/device/pool.h"
#include "render/imaging/imaging_ops.h"

#include <cmath>

namespace {

void* PoolScratchAllocate(ULONG bytes) {
    return PoolAlloc(bytes);
}
void PoolScratchRelease(void* block) {
    EngFreeMem(block);
}

BYTE StoreChannel(double value) {
    if (value > 255) {
        return 255;
    }
    if (value < 0) {
        return 0;
    }
    // Between 0 and 255 the floor is the truncation a conversion makes, and
    // a conversion is one instruction where a call of floor is not.
    return static_cast<BYTE>(static_cast<int>(value));
}

} // namespace

const ScratchMemory kPoolScratch = {PoolScratchAllocate, PoolScratchRelease};

namespace {

// One pixel (bytes blue, green, red) through the matrix, in double
// precision as the rule is written.
inline void MatchPixel(const LONG m[9], const BYTE* in, BYTE* out) {
    const double third = 0.3333333333333333;
    const double toPercent = 0.39215686274509803; // 100 / 255
    const double perLevel = 0.00392156862745098;  // 1 / 255
    const double b = in[0];
    const double g = in[1];
    const double r = in[2];
    const double avg = (b + g + r) * third;
    // Each channel moves by its distance from grey, so a grey pixel stays as
    // it is; later channels see the earlier ones unclamped.
    const double r2 =
        r + std::fabs((r - avg) * toPercent) * ((m[0] * r + m[3] * g + m[6] * b) * perLevel) * 0.01;
    const double g2 = g + std::fabs((g - avg) * toPercent) *
                              ((m[1] * r2 + m[4] * g + m[7] * b) * perLevel) * 0.01;
    const double b2 = b + std::fabs((b - avg) * toPercent) *
                              ((m[2] * r2 + m[5] * g2 + m[8] * b) * perLevel) * 0.01;
    out[2] = StoreChannel(r2);
    out[1] = StoreChannel(g2);
    out[0] = StoreChannel(b2);
}

// A pixel's result depends on its colour alone, and a card holds the same
// colours again and again (paper, flat backgrounds, text): results already
// made are looked up by colour in a small table, so the arithmetic runs
// once per colour a table slot sees rather than once per pixel.
constexpr int kMatchedSlotBits = 10;
struct MatchedColour {
    DWORD Key; // the colour as blue | green << 8 | red << 16, with bit 24 set once filled
    BYTE Result[3];
};

inline DWORD ColourKey(const BYTE* p) {
    return p[0] | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) | 0x1000000u;
}

} // namespace

void ApplyColourMatrix(const LONG m[9], const BITMAPINFOHEADER* header, BYTE* bits) {
    if (m == nullptr || header == nullptr || bits == nullptr || header->biBitCount != 24 ||
        header->biWidth <= 0 || header->biHeight <= 0) {
        return;
    }
    const LONG width = header->biWidth;
    const LONG height = header->biHeight;
    // The stride is the image size shared out over the rows; a size too
    // small for the pixels is a bitmap this step cannot handle.
    const DWORD stride = header->biSizeImage / static_cast<DWORD>(height);
    if (stride < static_cast<DWORD>(width) * 3) {
        return;
    }
    MatchedColour matched[1 << kMatchedSlotBits] = {};
    for (LONG y = 0; y < height; ++y) {
        BYTE* p = bits + static_cast<size_t>(y) * stride;
        for (LONG x = 0; x < width; ++x, p += 3) {
            const DWORD key = ColourKey(p);
            MatchedColour& slot = matched[(key * 0x9E3779B1u) >> (32 - kMatchedSlotBits)];
            if (slot.Key != key) {
                slot.Key = key;
                MatchPixel(m, p, slot.Result);
            }
            p[0] = slot.Result[0];
            p[1] = slot.Result[1];
            p[2] = slot.Result[2];
        }
    }
}
