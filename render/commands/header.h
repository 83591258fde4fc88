// The job header of a card side in the printer's comma command language,
// and its magnetic encoding block.
#pragma once

#include "render/device/pdev.h"

// The whole header for the current side; every command its own checked
// write; the first failure ends it.
BOOL WriteJobHeader(CardPdev* pdev);
BOOL WriteLanguageCommand(CardPdev* pdev);
BOOL WriteMagneticCommands(CardPdev* pdev);
BOOL WriteFeedCommands(CardPdev* pdev);
BOOL WriteOvercoatCommands(CardPdev* pdev);
BOOL WriteAdjustmentCommands(CardPdev* pdev);
BOOL WriteBlackAndSizeCommands(CardPdev* pdev);
