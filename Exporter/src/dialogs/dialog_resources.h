// The module's dialog templates (the report dialog 115 and the About box 102), registered under its handle when
// it loads and dropped when it unloads.
#pragma once

#include "win32/types.h"

void registerDialogResources(HINSTANCE module);
void forgetDialogResources(HINSTANCE module);
