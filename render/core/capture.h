// Capture of magnetic stripe data written as text on the card.
#pragma once

#include "render/core/pdev.h"

// Examines drawn text; 1 when it was encoding data and has been kept.
BOOL IsMacro(CardPdev* pdev, const char* text);
// Keeps data for track index 0..2; 1 when stored.
BOOL StoreTrack(CardPdev* pdev, int track, const char* data);
BOOL AnyTrackDataPresent(const CardPdev* pdev);
void DiscardTrackData(CardPdev* pdev);
