// The side imaging pipeline. Not built yet.
#include "render/imaging/imaging.h"

void BuildDotMap(CardPdev*) {}
void LoadCurves(BYTE, CardPdev*) {}
BOOL ProduceSidePanels(CardPdev*) {
    return FALSE;
}
