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
    return static_cast<BYTE>(std::floor(value));
}

} // namespace

const ScratchMemory kPoolScratch = {PoolScratchAllocate, PoolScratchRelease};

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
    const double third = 0.3333333333333333;
    const double toPercent = 0.39215686274509803; // 100 / 255
    const double perLevel = 0.00392156862745098;  // 1 / 255
    for (LONG y = 0; y < height; ++y) {
        BYTE* p = bits + static_cast<size_t>(y) * stride;
        for (LONG x = 0; x < width; ++x, p += 3) {
            const double b = p[0];
            const double g = p[1];
            const double r = p[2];
            const double avg = (b + g + r) * third;
            // Each channel moves by its distance from grey, so a grey pixel
            // stays as it is; later channels see the earlier ones unclamped.
            const double r2 = r + std::fabs((r - avg) * toPercent) *
                                      ((m[0] * r + m[3] * g + m[6] * b) * perLevel) * 0.01;
            const double g2 = g + std::fabs((g - avg) * toPercent) *
                                      ((m[1] * r2 + m[4] * g + m[7] * b) * perLevel) * 0.01;
            const double b2 = b + std::fabs((b - avg) * toPercent) *
                                      ((m[2] * r2 + m[5] * g2 + m[8] * b) * perLevel) * 0.01;
            p[2] = StoreChannel(r2);
            p[1] = StoreChannel(g2);
            p[0] = StoreChannel(b2);
        }
    }
}
