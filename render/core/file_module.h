// The file-access module: bound at each start of document, released with
// the record.
#pragma once

#include "render/device/pdev.h"

BOOL BindFileModule(CardPdev* pdev);
void ReleaseFileModule(CardPdev* pdev);
