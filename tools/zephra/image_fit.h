// Placing an image that is not its area's size: the rectangles handed to
// DrvStretchBlt for each way of fitting it (job_file.h, Fit).
#pragma once

#include "tools/zephra/job_file.h"
#include "win_types.h"

namespace zephra::tools {

// dest: where on the page the image goes; source: the part of the image
// that goes there. Fit keeps the proportions and centres the image inside
// the area, Fill stretches it to the area, Cover keeps the proportions and
// takes the middle of the image that has the area's proportions.
void PlaceImage(LONG imageWidth, LONG imageHeight, const RECTL& area, Fit fit, RECTL* dest,
                RECTL* source);

} // namespace zephra::tools
