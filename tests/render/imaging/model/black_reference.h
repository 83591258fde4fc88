// Plain models of the black steps written from their rules, pixel by pixel
// as they read: pure black extraction, line art, ordered dither and the
// serpentine error diffusion. For checking every form of those steps
// (portable and vector) byte for byte.
#pragma once

#include "render/imaging/imaging_ops.h"

#include <vector>

namespace zephra::model {

inline int ModelLuminance(const BYTE* p) {
    return (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100;
}

inline void ModelSetBit(std::vector<BYTE>& black, long long bs, long long x, long long y,
                        bool none) {
    BYTE& b = black[static_cast<size_t>(y * bs + x / 8)];
    const int bit = 0x80 >> (x % 8);
    b = static_cast<BYTE>(none ? (b | bit) : (b & ~bit));
}

// Black pixels become resin and take the colour of the pixel before them
// as it is by then (white at a row's start).
inline void ModelExtract(std::vector<BYTE>& colour, std::vector<BYTE>& black, LONG w, LONG h) {
    const long long cs = BitmapStride(w, 24);
    const long long bs = BitmapStride(w, 1);
    for (long long y = 0; y < h; ++y) {
        for (long long x = 0; x < w; ++x) {
            BYTE* p = colour.data() + y * cs + 3 * x;
            if (p[0] != 0 || p[1] != 0 || p[2] != 0) {
                continue;
            }
            ModelSetBit(black, bs, x, y, false);
            for (int c = 0; c < 3; ++c) {
                p[c] = x == 0 ? 255 : p[c - 3];
            }
        }
    }
}

// Line art (ordered false) or the 8 x 8 ordered dither: every pixel's bit,
// the last byte's unused bits 0, the padding as it was.
inline void ModelThreshold(const std::vector<BYTE>& colour, std::vector<BYTE>& black, LONG w,
                           LONG h, bool ordered) {
    static const int kM[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                               12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                               3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                               15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};
    const long long cs = BitmapStride(w, 24);
    const long long bs = BitmapStride(w, 1);
    for (long long y = 0; y < h; ++y) {
        for (long long x = 0; x < (w + 7) / 8 * 8; ++x) {
            bool none = false;
            if (x < w) {
                const int lk = ModelLuminance(colour.data() + y * cs + 3 * x);
                none = ordered ? (lk == 255 || lk / 4 > kM[8 * (x % 8) + y % 8]) : lk > 128;
            }
            ModelSetBit(black, bs, x, y, none);
        }
    }
}

// Floyd-Steinberg over the luminance: odd rows left to right, even rows
// right to left; a pixel is white above 128, its error (value, less 255
// when white) handed on as 7/16 ahead, 3/16 below behind, 5/16 below and
// 1/16 below ahead, each share truncated toward zero and the cell limited
// to 0..255 as soon as it takes one.
inline void ModelDispersion(const std::vector<BYTE>& colour, std::vector<BYTE>& black, LONG w,
                            LONG h) {
    const long long cs = BitmapStride(w, 24);
    const long long bs = BitmapStride(w, 1);
    std::vector<int> cell(static_cast<size_t>(w) * static_cast<size_t>(h));
    auto at = [&](long long x, long long y) -> int& {
        return cell[static_cast<size_t>(y * w + x)];
    };
    for (long long y = 0; y < h; ++y) {
        for (long long x = 0; x < w; ++x) {
            at(x, y) = ModelLuminance(colour.data() + y * cs + 3 * x);
        }
    }
    auto give = [&](long long x, long long y, int share) {
        if (x < 0 || x >= w || y >= h) {
            return;
        }
        const int v = at(x, y) + share;
        at(x, y) = v < 0 ? 0 : (v > 255 ? 255 : v);
    };
    for (long long y = 0; y < h; ++y) {
        const long long d = (y % 2 == 1) ? 1 : -1;
        for (long long n = 0; n < w; ++n) {
            const long long x = d > 0 ? n : w - 1 - n;
            const int v = at(x, y);
            const bool white = v > 128;
            const int e = white ? v - 255 : v;
            ModelSetBit(black, bs, x, y, white);
            give(x + d, y, 7 * e / 16);
            give(x - d, y + 1, 3 * e / 16);
            give(x, y + 1, 5 * e / 16);
            give(x + d, y + 1, e / 16);
        }
        for (long long x = w; x < (w + 7) / 8 * 8; ++x) {
            ModelSetBit(black, bs, x, y, false);
        }
    }
}

} // namespace zephra::model
