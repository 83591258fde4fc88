// Capture of magnetic stripe data written as text on the card. An
// application writes a track's data as ordinary text, either "~" and the
// track digit before the data, or the printer's macro start characters, the
// digit, the data and the macro end characters; the driver keeps the data
// per track for the encoder instead of printing it.
#pragma once

#include "render/device/pdev.h"

// Examines drawn text; 1 when it was encoding data and has been kept.
BOOL IsMacro(CardPdev* pdev, const char* text);
// Keeps data for track index 0..2; 1 when stored.
BOOL StoreTrack(CardPdev* pdev, int track, const char* data);
BOOL AnyTrackDataPresent(const CardPdev* pdev);
void DiscardTrackData(CardPdev* pdev);

// The text of a text call, offered before it is drawn: TRUE when it was
// encoding data, which must then not be drawn. Text that cannot be examined
// (no characters, no memory) is drawn.
BOOL OfferText(CardPdev* pdev, STROBJ* pstro);
