// A locked engine bitmap for the engine's tests, with pixel access.
#pragma once

#include "platform/engine/raster.h"
#include "win_ddi.h"

#include <gtest/gtest.h>

#include <random>

namespace zephra::engine::testing {

// Owns both the surface and the lock on it for its lifetime. Copying is disabled because two
// owners would unlock and delete the same surface. If creation fails both members stay null, so
// the pixel methods need a bitmap that was created.
class Bitmap {
  public:
    Bitmap(LONG cx, LONG cy, ULONG format, FLONG fl = BMF_TOPDOWN, LONG width = 0) {
        handle_ =
            reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{cx, cy}, width, format, fl, nullptr));
        obj_ = handle_ ? EngLockSurface(handle_) : nullptr;
    }
    // The lock is released before the surface it belongs to is deleted.
    ~Bitmap() {
        if (obj_) {
            EngUnlockSurface(obj_);
        }
        if (handle_) {
            EngDeleteSurface(handle_);
        }
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    SURFOBJ* so() { return obj_; }
    HSURF handle() { return handle_; }
    uint32_t At(LONG x, LONG y) const {
        // RowPtr finds row y, so callers count rows from the top for either row order.
        return raster::ReadPixel(raster::RowPtr(obj_, y), obj_->iBitmapFormat, x);
    }
    void Set(LONG x, LONG y, uint32_t v) {
        raster::WritePixel(raster::RowPtr(obj_, y), obj_->iBitmapFormat, x, v);
    }
    void Fill(uint32_t v) {
        for (LONG y = 0; y < obj_->sizlBitmap.cy; ++y) {
            for (LONG x = 0; x < obj_->sizlBitmap.cx; ++x) {
                Set(x, y, v);
            }
        }
    }
    // The pixels as rows of characters: '#' where pred holds, '.' elsewhere.
    template <typename P> std::string Picture(P pred) const {
        std::string s;
        for (LONG y = 0; y < obj_->sizlBitmap.cy; ++y) {
            for (LONG x = 0; x < obj_->sizlBitmap.cx; ++x) {
                s += pred(At(x, y)) ? '#' : '.';
            }
            s += '\n';
        }
        return s;
    }
    size_t Count(uint32_t v) const {
        size_t n = 0;
        for (LONG y = 0; y < obj_->sizlBitmap.cy; ++y) {
            for (LONG x = 0; x < obj_->sizlBitmap.cx; ++x) {
                // The comparison adds 1 for a match and 0 otherwise.
                n += At(x, y) == v;
            }
        }
        return n;
    }

  private:
    HSURF handle_ = nullptr;
    SURFOBJ* obj_ = nullptr;
};

// Pixels of a few telling kinds: black, white, one channel, noise.
inline uint32_t RandomPixel(std::mt19937& rng, ULONG fmt) {
    const uint32_t mask = raster::PixelMask(fmt);
    // Black, white and a single channel have one chance in five each, and noise has the other two.
    switch (rng() % 5) {
    case 0:
        return 0;
    case 1:
        return mask;
    case 2:
        // The 0xFF lands in the low, middle or high byte. The mask then cuts it to the format, so
        // with a mask of 0xFF the upper two positions give 0.
        return (0xFFu << (8 * static_cast<uint32_t>(rng() % 3))) & mask;
    default:
        return static_cast<uint32_t>(rng()) & mask;
    }
}

} // namespace zephra::engine::testing
