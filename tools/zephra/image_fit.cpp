/*
 * Computes which part of an image goes where on the page, starting from the Fill answer and then
 * narrowing dest for Fit or source for Cover.
 */
#include "tools/zephra/image_fit.h"

#include <algorithm>
#include <cmath>

namespace zephra::tools {

void PlaceImage(LONG imageWidth, LONG imageHeight, const RECTL& area, Fit fit, RECTL* dest,
                RECTL* source) {
    const double aw = area.right - area.left;
    const double ah = area.bottom - area.top;
    const double iw = imageWidth;
    const double ih = imageHeight;
    *dest = area;
    *source = {0, 0, imageWidth, imageHeight};
    // An image without width or height is treated like Fill, which also keeps the divisions below
    // away from zero.
    if (fit == Fit::Fill || imageWidth <= 0 || imageHeight <= 0) {
        return;
    }
    if (fit == Fit::Fit) {
        const double scale = std::min(aw / iw, ah / ih);
        const LONG w = std::max<LONG>(1, static_cast<LONG>(std::lround(iw * scale)));
        const LONG h = std::max<LONG>(1, static_cast<LONG>(std::lround(ih * scale)));
        dest->left = area.left + static_cast<LONG>((aw - w) / 2);
        dest->top = area.top + static_cast<LONG>((ah - h) / 2);
        dest->right = dest->left + w;
        dest->bottom = dest->top + h;
        return;
    }
    // The larger scale leaves no gap: a 1000x500 image on a 200x200 area gets max(0.2, 0.4) = 0.4,
    // so source is 500x500, from 250 to 750 across.
    const double scale = std::max(aw / iw, ah / ih);
    const LONG w = std::clamp<LONG>(static_cast<LONG>(std::lround(aw / scale)), 1, imageWidth);
    const LONG h = std::clamp<LONG>(static_cast<LONG>(std::lround(ah / scale)), 1, imageHeight);
    source->left = (imageWidth - w) / 2;
    source->top = (imageHeight - h) / 2;
    source->right = source->left + w;
    source->bottom = source->top + h;
}

} // namespace zephra::tools
