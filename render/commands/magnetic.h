// The magnetic encoding block of the job header: the verify setting, one
// block of commands and data per captured track, and the start position.
// WriteMagneticCommands itself is declared with the header's other blocks
// in render/commands/header.h.
#pragma once

#include "render/device/pdev.h"

// The commands and data of one track (index 0..2 for tracks 1..3). text is
// read, never changed: a card sent again must carry the same track data.
BOOL WriteTrackCommands(CardPdev* pdev, const char* text, DWORD index);
