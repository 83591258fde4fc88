// Encoding text capture. Not built yet.
#include "render/core/capture.h"
#include "render/core/pool.h"

BOOL IsMacro(CardPdev*, const char*) {
    return FALSE;
}
BOOL StoreTrack(CardPdev*, int, const char*) {
    return FALSE;
}
BOOL AnyTrackDataPresent(const CardPdev* pdev) {
    return pdev->TrackData[0] != nullptr || pdev->TrackData[1] != nullptr ||
           pdev->TrackData[2] != nullptr;
}
void DiscardTrackData(CardPdev* pdev) {
    for (char*& t : pdev->TrackData) {
        PoolFree(t);
    }
}
