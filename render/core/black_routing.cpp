// Which hook sends pure black to resin under which of the side's black resin
// options, and the two small operations every hook shares: the white copy of
// a brush and the erasing of resin under a rectangle.
#include "render/core/black_routing.h"

namespace {

// One row per hook: the resin options that let its pure black go to resin.
// A side stores one choice as four flags ("Use Always", "Text Only",
// "Except in Color Picture", "Do Not Use"); a hook takes the resin route
// when any flag it lists is set.
struct HookResinRule {
    ResinHook Hook;
    bool Always;        // ResinAlways ("Use Always")
    bool TextOnly;      // ResinTextOnly ("Text Only")
    bool ExceptPicture; // ResinExceptPicture ("Except in Color Picture")
};

constexpr HookResinRule kHookResinRules[] = {
    {kHookPaint, true, false, true},
    {kHookFillPath, true, false, true},
    {kHookLineTo, true, false, true},
    // Strokes stay in colour under "Use Always": only the picture-aware
    // choice sends black lines to resin.
    {kHookStrokePath, false, false, true},
    {kHookStrokeAndFillPath, true, false, true},
    // Text is the one thing "Text Only" sends to resin.
    {kHookTextOut, true, true, true},
    {kHookBitBlt, true, false, true},
    {kHookStretchBlt, true, false, true},
    {kHookCopyBits, true, false, true},
};

const HookResinRule* RuleOf(ResinHook hook) {
    for (const HookResinRule& rule : kHookResinRules) {
        if (rule.Hook == hook) {
            return &rule;
        }
    }
    return nullptr;
}

// WHITENESS in both halves of the rop4: it reads neither source, mask nor
// brush, so erasing needs none of the call's objects.
constexpr ROP4 kRopWhiteness = 0xFFFF;

} // namespace

const BlackOptions* SideBlackOptions(CardPdev* pdev) {
    // Side is 0 or 1; anything else is taken as the back rather than read
    // past the two records.
    const DWORD side = pdev->Side == 0 ? 0 : 1;
    return &Settings(pdev)->BlackOptions[side];
}

BOOL ResinOptionHolds(CardPdev* pdev, ResinHook hook) {
    const HookResinRule* rule = RuleOf(hook);
    if (rule == nullptr || pdev->Devmode == nullptr) {
        return FALSE;
    }
    const BlackOptions* options = SideBlackOptions(pdev);
    return (rule->Always && options->ResinAlways != 0) ||
           (rule->TextOnly && options->ResinTextOnly != 0) ||
           (rule->ExceptPicture && options->ResinExceptPicture != 0);
}

BOOL BlackLayerOpen(const CardPdev* pdev) {
    return pdev != nullptr && pdev->BlackSurfObj != nullptr && pdev->BlackLayerActive != 0;
}

BOOL ResinRouteOpen(CardPdev* pdev, ResinHook hook) {
    return BlackLayerOpen(pdev) && ResinOptionHolds(pdev, hook);
}

BRUSHOBJ WhiteCopy(const BRUSHOBJ* pbo) {
    BRUSHOBJ white = *pbo;
    white.iSolidColor = 0xFFFFFF;
    return white;
}

void EraseBlack(CardPdev* pdev, RECTL* prcl, CLIPOBJ* pco) {
    // The hook reports the drawing it was asked for, not this clearing, so
    // the result is not looked at.
    EngBitBlt(pdev->BlackSurfObj, nullptr, nullptr, pco, nullptr, prcl, nullptr, nullptr, nullptr,
              nullptr, kRopWhiteness);
}
