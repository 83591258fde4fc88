// Bitmap copies into the resin layer that the engine cannot do in one call:
// a 1-bit source whose colour table decides which bits are black, and a
// logo of black and one other colour split into its resin and dye parts.
// Both work through temporary engine bitmaps of the source's size, which
// are released on every path.
#include "render/core/black_routing.h"
#include "win_error.h"

#include <climits>
#include <cstring>

namespace {

// An engine bitmap made for one copy: created, associated with the device
// without hooks, and locked.
struct TempBitmap {
    HSURF Handle;
    SURFOBJ* Obj;
};

void DeleteTemp(TempBitmap* temp) {
    if (temp->Obj != nullptr) {
        EngUnlockSurface(temp->Obj);
        temp->Obj = nullptr;
    }
    if (temp->Handle != nullptr) {
        EngDeleteSurface(temp->Handle);
        temp->Handle = nullptr;
    }
}

// The bitmap takes only the source's row order: the other bitmap flags
// describe memory that the engine allocates here, not the source's.
bool CreateTemp(CardPdev* pdev, SIZEL size, LONG width, ULONG format, USHORT fjBitmap,
                TempBitmap* temp) {
    temp->Handle = nullptr;
    temp->Obj = nullptr;
    HBITMAP bitmap = EngCreateBitmap(size, width, format, fjBitmap & BMF_TOPDOWN, nullptr);
    if (bitmap == nullptr) {
        return false;
    }
    temp->Handle = reinterpret_cast<HSURF>(bitmap);
    if (!EngAssociateSurface(temp->Handle, pdev->Hdev, 0)) {
        return false;
    }
    temp->Obj = EngLockSurface(temp->Handle);
    return temp->Obj != nullptr;
}

LONG AbsoluteDelta(const SURFOBJ* pso) {
    return pso->lDelta < 0 ? -pso->lDelta : pso->lDelta;
}

struct Bgr {
    BYTE B;
    BYTE G;
    BYTE R;
};

constexpr Bgr kBlackPixel = {0x00, 0x00, 0x00};
constexpr Bgr kWhitePixel = {0xFF, 0xFF, 0xFF};

inline Bgr ReadPixel(const BYTE* p) {
    return Bgr{p[0], p[1], p[2]};
}
inline void WritePixel(BYTE* p, Bgr c) {
    p[0] = c.B;
    p[1] = c.G;
    p[2] = c.R;
}
inline bool Same(Bgr a, Bgr b) {
    return a.B == b.B && a.G == b.G && a.R == b.R;
}

// The source holds black and at most one other colour. Asked before any
// bitmap is made, so that a photo, which fails within its first pixels,
// costs no allocation.
bool HasOneColourBesidesBlack(const SURFOBJ* src) {
    const BYTE* row = static_cast<const BYTE*>(src->pvScan0);
    Bgr reference = ReadPixel(row);
    bool known = !Same(reference, kBlackPixel);
    for (LONG y = 0; y < src->sizlBitmap.cy; ++y, row += src->lDelta) {
        for (LONG x = 0; x < src->sizlBitmap.cx; ++x) {
            const Bgr pixel = ReadPixel(row + 3 * static_cast<size_t>(x));
            if (Same(pixel, kBlackPixel)) {
                continue;
            }
            if (known && !Same(pixel, reference)) {
                return false;
            }
            reference = pixel;
            known = true;
        }
    }
    return true;
}

// Fills the two parts from the source; false at the first pixel of a second
// colour besides black.
bool SplitPixels(SURFOBJ* src, SURFOBJ* colour, SURFOBJ* resin, BYTE action) {
    const BYTE* first = static_cast<const BYTE*>(src->pvScan0);
    Bgr reference = ReadPixel(first);
    bool known = !Same(reference, kBlackPixel);

    const BYTE* srcRow = first;
    BYTE* colourRow = static_cast<BYTE*>(colour->pvScan0);
    BYTE* resinRow = static_cast<BYTE*>(resin->pvScan0);
    for (LONG y = 0; y < src->sizlBitmap.cy; ++y) {
        for (LONG x = 0; x < src->sizlBitmap.cx; ++x) {
            const size_t at = 3 * static_cast<size_t>(x);
            const Bgr pixel = ReadPixel(srcRow + at);
            if (Same(pixel, kBlackPixel)) {
                WritePixel(resinRow + at, kBlackPixel);
                // Replacing composite black with resin leaves the logo's
                // colour under the resin rather than black dye.
                Bgr under = kBlackPixel;
                if (action == kCompositeToResin) {
                    under = known ? reference : kWhitePixel;
                }
                WritePixel(colourRow + at, under);
                continue;
            }
            if (known && !Same(pixel, reference)) {
                return false;
            }
            reference = pixel;
            known = true;
            WritePixel(colourRow + at, pixel);
            WritePixel(resinRow + at, kWhitePixel);
        }
        srcRow += src->lDelta;
        colourRow += colour->lDelta;
        resinRow += resin->lDelta;
    }
    return true;
}

} // namespace

BOOL CopyMonoToResin(CardPdev* pdev, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo, RECTL* prclDest,
                     POINTL* pptlSrc) {
    if (prclDest == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const LONGLONG width = 3 * static_cast<LONGLONG>(psoSrc->sizlBitmap.cx);
    if (width > LONG_MAX) {
        return FALSE;
    }
    TempBitmap temp = {nullptr, nullptr};
    if (!CreateTemp(pdev, psoSrc->sizlBitmap, static_cast<LONG>(width), BMF_24BPP, psoSrc->fjBitmap,
                    &temp)) {
        DeleteTemp(&temp);
        return FALSE;
    }
    // Starts white: where the source has no pixel for the rectangle (a
    // rectangle reaching past the source's edge) the copy adds no resin.
    std::memset(temp.Obj->pvBits, 0xFF, temp.Obj->cjBits);
    // The call's translation turns the two indices into the colours the
    // application meant; the 24-bit copy then goes to the resin layer as
    // plain colours, black giving resin and white none.
    RECTL atOrigin = {0, 0, prclDest->right - prclDest->left, prclDest->bottom - prclDest->top};
    BOOL ok = EngCopyBits(temp.Obj, psoSrc, nullptr, pxlo, &atOrigin, pptlSrc);
    if (ok) {
        XLATEOBJ identity;
        std::memset(&identity, 0, sizeof identity);
        identity.flXlate = XO_TRIVIAL;
        identity.iSrcType = PAL_RGB;
        identity.iDstType = PAL_RGB;
        POINTL origin = {0, 0};
        ok = EngCopyBits(pdev->BlackSurfObj, temp.Obj, pco, &identity, prclDest, &origin);
    }
    DeleteTemp(&temp);
    return ok;
}

BOOL SeparateCompositeBlack(CardPdev* pdev, SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco,
                            XLATEOBJ* pxlo, RECTL* prclDest, POINTL* pptlSrc, BOOL* result) {
    if (psoSrc->pvScan0 == nullptr || psoSrc->sizlBitmap.cx <= 0 || psoSrc->sizlBitmap.cy <= 0) {
        return FALSE;
    }
    if (!HasOneColourBesidesBlack(psoSrc)) {
        return FALSE;
    }
    TempBitmap colour = {nullptr, nullptr};
    TempBitmap resin = {nullptr, nullptr};
    const LONG width = AbsoluteDelta(psoSrc);
    const bool made =
        CreateTemp(pdev, psoSrc->sizlBitmap, width, BMF_24BPP, psoSrc->fjBitmap, &colour) &&
        CreateTemp(pdev, psoSrc->sizlBitmap, width, psoSrc->iBitmapFormat, psoSrc->fjBitmap,
                   &resin);
    bool split = false;
    if (made) {
        split = SplitPixels(psoSrc, colour.Obj, resin.Obj, SideBlackOptions(pdev)->CompositeAction);
    }
    if (split) {
        EngCopyBits(pdev->BlackSurfObj, resin.Obj, pco, pxlo, prclDest, pptlSrc);
        *result = EngCopyBits(psoDest, colour.Obj, pco, pxlo, prclDest, pptlSrc);
    }
    DeleteTemp(&resin);
    DeleteTemp(&colour);
    return split ? TRUE : FALSE;
}
