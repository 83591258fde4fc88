// The document and page flow of the rendering module: the order in which a
// document's bytes reach the spooler, the blank test, and the assembly of a
// two-sided card from a held front and its back. The Drv entry points are
// declared with the others in driver.h.
#pragma once

#include "render/device/pdev.h"

// Sends the held front side of a two-sided card as a one-sided card (its
// back never came, or came blank), when it has ink or stripe data. Leaves
// the track data alone.
BOOL SendHeldFrontAlone(CardPdev* pdev);

// The first four bytes of every document: 0x00100000, or 0x01100000 when a
// printed side carries a holographic overcoat, little-endian on the wire.
DWORD StartOfDocumentWord(const CardPdev* pdev);
