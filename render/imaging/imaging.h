// Turning one card side into the printer's panels, and the document-wide
// tables the panels are made with.
#pragma once

#include "render/device/pdev.h"

// Built at every start of document, into the record's ImagingTables.
void BuildDotMap(CardPdev* pdev);
void LoadCurves(BYTE selector, CardPdev* pdev);
// Adjusts both page bitmaps in place and fills Panels; FALSE on failure.
BOOL ProduceSidePanels(CardPdev* pdev);
