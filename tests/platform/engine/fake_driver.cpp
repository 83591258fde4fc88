// A small printer graphics driver for the drawing front's tests: a 64 x 48
// device surface hooked for text, bit copies and blits only, and a log of
// what its hooks received, which the test reads through FakeDriverLog.
#include "win_ddi.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

struct FakePdev {
    uint32_t Magic;
    HDEV Hdev;
    HSURF Surface;
};
constexpr uint32_t kFakeMagic = 0x46414B45; // "FAKE"
FakePdev g_pdev;

} // namespace

struct FakeLog {
    std::vector<std::string> Calls;
    std::u16string TextChars;
    ULONG TextGlyphs = 0;
    bool TextFontGiven = false;
    ULONG CopySourceFormat = 0;
    FLONG CopyXlateFlags = 0;
    std::vector<ULONG> CopyTable;
    bool WrongRecord = false; // a hook saw a surface without the driver's record
};
FakeLog g_log;

extern "C" __attribute__((visibility("default"))) FakeLog* FakeDriverLog() {
    return &g_log;
}

namespace {

void Check(SURFOBJ* pso, const char* call) {
    g_log.Calls.push_back(call);
    if (pso == nullptr || pso->dhpdev != reinterpret_cast<DHPDEV>(&g_pdev)) {
        g_log.WrongRecord = true;
    }
}

DHPDEV APIENTRY EnablePDEV(DEVMODEW*, LPWSTR, ULONG, HSURF*, ULONG cjCaps, ULONG* pdevcaps,
                           ULONG cjDevInfo, DEVINFO* pdi, HDEV, LPWSTR, HANDLE) {
    GDIINFO caps{};
    caps.ulHorzRes = 64;
    caps.ulVertRes = 48;
    caps.ulLogPixelsX = caps.ulLogPixelsY = 300;
    caps.cBitsPixel = 24;
    std::memcpy(pdevcaps, &caps, cjCaps < sizeof caps ? cjCaps : sizeof caps);
    DEVINFO info{};
    info.iDitherFormat = BMF_24BPP;
    std::memcpy(pdi, &info, cjDevInfo < sizeof info ? cjDevInfo : sizeof info);
    g_pdev = FakePdev{kFakeMagic, nullptr, nullptr};
    return reinterpret_cast<DHPDEV>(&g_pdev);
}
void APIENTRY CompletePDEV(DHPDEV, HDEV hdev) {
    g_pdev.Hdev = hdev;
}
void APIENTRY DisablePDEV(DHPDEV) {
    g_pdev.Magic = 0;
}
HSURF APIENTRY EnableSurface(DHPDEV) {
    HSURF hs = EngCreateDeviceSurface(reinterpret_cast<DHSURF>(&g_pdev), SIZEL{64, 48}, BMF_24BPP);
    if (hs == nullptr ||
        !EngAssociateSurface(hs, g_pdev.Hdev, HOOK_TEXTOUT | HOOK_COPYBITS | HOOK_BITBLT)) {
        return nullptr;
    }
    g_pdev.Surface = hs;
    return hs;
}
void APIENTRY DisableSurface(DHPDEV) {
    if (g_pdev.Surface) {
        EngDeleteSurface(g_pdev.Surface);
        g_pdev.Surface = nullptr;
    }
}
BOOL APIENTRY StartDoc(SURFOBJ* pso, LPWSTR, DWORD) {
    Check(pso, "StartDoc");
    return TRUE;
}
BOOL APIENTRY StartPage(SURFOBJ* pso) {
    Check(pso, "StartPage");
    return EngEraseSurface(pso, nullptr, 0xFFFFFF);
}
BOOL APIENTRY SendPage(SURFOBJ* pso) {
    Check(pso, "SendPage");
    return TRUE;
}
BOOL APIENTRY EndDoc(SURFOBJ* pso, FLONG) {
    Check(pso, "EndDoc");
    return TRUE;
}
BOOL APIENTRY TextOut(SURFOBJ* pso, STROBJ* pstro, FONTOBJ* pfo, CLIPOBJ* pco, RECTL* prclExtra,
                      RECTL* prclOpaque, BRUSHOBJ* pboFore, BRUSHOBJ* pboOpaque, POINTL* pptlOrg,
                      MIX mix) {
    Check(pso, "TextOut");
    g_log.TextGlyphs = pstro ? pstro->cGlyphs : 0;
    g_log.TextChars =
        pstro && pstro->pwszOrg ? std::u16string(pstro->pwszOrg, pstro->cGlyphs) : u"";
    g_log.TextFontGiven = pfo != nullptr;
    return EngTextOut(pso, pstro, pfo, pco, prclExtra, prclOpaque, pboFore, pboOpaque, pptlOrg,
                      mix);
}
BOOL APIENTRY CopyBits(SURFOBJ* psoDest, SURFOBJ* psoSrc, CLIPOBJ* pco, XLATEOBJ* pxlo,
                       RECTL* prclDest, POINTL* pptlSrc) {
    Check(psoDest, "CopyBits");
    g_log.CopySourceFormat = psoSrc ? psoSrc->iBitmapFormat : 0;
    g_log.CopyXlateFlags = pxlo ? pxlo->flXlate : 0;
    g_log.CopyTable.clear();
    if (pxlo && (pxlo->flXlate & XO_TABLE)) {
        const ULONG* t = pxlo->pulXlate ? pxlo->pulXlate : XLATEOBJ_piVector(pxlo);
        g_log.CopyTable.assign(t, t + pxlo->cEntries);
    }
    return EngCopyBits(psoDest, psoSrc, pco, pxlo, prclDest, pptlSrc);
}
BOOL APIENTRY BitBlt(SURFOBJ* psoTrg, SURFOBJ* psoSrc, SURFOBJ* psoMask, CLIPOBJ* pco,
                     XLATEOBJ* pxlo, RECTL* prclTrg, POINTL* pptlSrc, POINTL* pptlMask,
                     BRUSHOBJ* pbo, POINTL* pptlBrush, ROP4 rop4) {
    Check(psoTrg, "BitBlt");
    return EngBitBlt(psoTrg, psoSrc, psoMask, pco, pxlo, prclTrg, pptlSrc, pptlMask, pbo, pptlBrush,
                     rop4);
}
// In the table, but the surface is not hooked for it: never called.
BOOL APIENTRY StretchBlt(SURFOBJ* pso, SURFOBJ*, SURFOBJ*, CLIPOBJ*, XLATEOBJ*, COLORADJUSTMENT*,
                         POINTL*, RECTL*, RECTL*, POINTL*, ULONG) {
    Check(pso, "StretchBlt");
    return FALSE;
}

template <typename F> PFN Fn(F f) {
    return reinterpret_cast<PFN>(reinterpret_cast<void (*)()>(f));
}

DRVFN g_table[] = {
    {INDEX_DrvEnablePDEV, Fn(EnablePDEV)},
    {INDEX_DrvCompletePDEV, Fn(CompletePDEV)},
    {INDEX_DrvDisablePDEV, Fn(DisablePDEV)},
    {INDEX_DrvEnableSurface, Fn(EnableSurface)},
    {INDEX_DrvDisableSurface, Fn(DisableSurface)},
    {INDEX_DrvStartDoc, Fn(StartDoc)},
    {INDEX_DrvStartPage, Fn(StartPage)},
    {INDEX_DrvSendPage, Fn(SendPage)},
    {INDEX_DrvEndDoc, Fn(EndDoc)},
    {INDEX_DrvTextOut, Fn(TextOut)},
    {INDEX_DrvCopyBits, Fn(CopyBits)},
    {INDEX_DrvBitBlt, Fn(BitBlt)},
    {INDEX_DrvStretchBlt, Fn(StretchBlt)},
};

} // namespace

extern "C" __attribute__((visibility("default"))) BOOL APIENTRY
DrvEnableDriver(ULONG iEngineVersion, ULONG cj, DRVENABLEDATA* pded) {
    if (iEngineVersion < DDI_DRIVER_VERSION_NT4 || cj < sizeof(DRVENABLEDATA) || pded == nullptr) {
        return FALSE;
    }
    pded->iDriverVersion = DDI_DRIVER_VERSION_NT5;
    pded->c = sizeof g_table / sizeof g_table[0];
    pded->pdrvfn = g_table;
    return TRUE;
}
