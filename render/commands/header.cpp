// The job header. Not built yet.
#include "render/commands/header.h"

BOOL WriteJobHeader(CardPdev*) {
    return FALSE;
}
