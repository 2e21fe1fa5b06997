// The plug-in's module resources: its string table and its two dialog templates (the utility panel and the
// material rollout), registered with the Win32 stand-in under the module handle, as the module file carries them.
#pragma once

#include "host/types.h"

void registerPellmarkResources(HINSTANCE module);
void forgetPellmarkResources(HINSTANCE module);

// The string of that id, loaded into one process-wide buffer of 512 units: each load overwrites the previous text.
// Null without a module handle or for an id the table lacks.
const MCHAR* loadPellmarkString(UINT id);
