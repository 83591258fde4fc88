// Every byte the rendering module sends goes through here: one checked
// write, the chunked write of a large block, and a side's panel blocks with
// their terminators. A write counts only when the spooler took every byte;
// the first one that does not ends the caller's side.
#include "render/device/spool.h"

#include "win_error.h"

#include <cstring>

namespace {

// Large blocks are handed to the spooler in pieces of this size. It is
// 32766, not 32768, and stays so: the stream has always been cut this way.
constexpr DWORD kSpoolPiece = 32766;

// One panel block on the wire: where it lies in the side's buffer, whether
// it is sent, and the terminator that follows it.
struct PanelBlock {
    DWORD Offset;        // from the start of Panels.Data
    DWORD Bytes;         // size of the block
    DWORD Has;           // the block has a byte other than 0
    const char* Closing; // three bytes: FS and the letter of its colour channel
};

// The blocks lie in production order (cyan, magenta, yellow, black) but go
// out yellow, magenta, cyan, black; the caller has checked that the sizes
// fit the buffer.
void PanelOrder(const PanelSet& p, PanelBlock (&blocks)[4]) {
    const DWORD magentaAt = p.CyanBytes;
    const DWORD yellowAt = magentaAt + p.MagentaBytes;
    const DWORD blackAt = yellowAt + p.YellowBytes;
    blocks[0] = {yellowAt, p.YellowBytes, p.HasYellow,
                 "\x1C"
                 "B:"}; // yellow, from blue
    blocks[1] = {magentaAt, p.MagentaBytes, p.HasMagenta,
                 "\x1C"
                 "G:"}; // magenta, from green
    blocks[2] = {0, p.CyanBytes, p.HasCyan,
                 "\x1C"
                 "R:"}; // cyan, from red
    blocks[3] = {blackAt, p.BlackBytes, p.HasBlack,
                 "\x1C"
                 "K:"}; // resin or diffusion black
}

// The four blocks lie inside the buffer's used bytes. A panel set that says
// otherwise would make us read past its buffer.
BOOL PanelsFitBuffer(const PanelSet& p) {
    const unsigned long long total = static_cast<unsigned long long>(p.CyanBytes) + p.MagentaBytes +
                                     p.YellowBytes + p.BlackBytes;
    if (total == 0) {
        return TRUE;
    }
    return p.Data != nullptr && total <= p.Used;
}

} // namespace

BOOL WriteSpool(CardPdev* pdev, const void* bytes, DWORD n) {
    if (n == 0) {
        return TRUE;
    }
    if (pdev == nullptr || bytes == nullptr) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD written = 0;
    const BOOL ok = EngWritePrinter(pdev->Printer, const_cast<void*>(bytes), n, &written);
    return ok && written == n ? TRUE : FALSE;
}

BOOL WriteChunked(CardPdev* pdev, const BYTE* bytes, DWORD n) {
    DWORD done = 0;
    while (n - done >= kSpoolPiece) {
        if (!WriteSpool(pdev, bytes + done, kSpoolPiece)) {
            return FALSE;
        }
        done += kSpoolPiece;
    }
    return WriteSpool(pdev, bytes + done, n - done);
}

BOOL WritePanels(CardPdev* pdev) {
    if (pdev == nullptr || !PanelsFitBuffer(pdev->Panels)) {
        EngSetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    PanelBlock blocks[4];
    PanelOrder(pdev->Panels, blocks);
    for (const PanelBlock& block : blocks) {
        if (!block.Has) {
            continue;
        }
        if (!WriteChunked(pdev, pdev->Panels.Data + block.Offset, block.Bytes) ||
            !WriteSpool(pdev, block.Closing, 3)) {
            return FALSE;
        }
    }
    // ETX closes the side.
    static const BYTE kEndOfSide = 0x03;
    return WriteSpool(pdev, &kEndOfSide, 1);
}

BOOL AllBytesEqual(const BYTE* bytes, BYTE value, DWORD n) {
    if (n == 0) {
        return TRUE;
    }
    if (bytes == nullptr || bytes[0] != value) {
        return FALSE;
    }
    // Every byte equals the one before it: one pass of the library's
    // comparison, which is much faster than a byte loop over a 2 MB page.
    return std::memcmp(bytes, bytes + 1, n - 1) == 0 ? TRUE : FALSE;
}
