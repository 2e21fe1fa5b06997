// The plug-in's module handle and its resources. The string table (and the dialog templates) are registered with
// the system under the handle; texts load into one process-wide buffer of 512 units, so each load overwrites the
// text of the previous one: copy a text before loading another.
#pragma once

#include "host/types.h"

// Set by DllMain when the module loads (null when it unloads): the resources move from the previous handle to
// this one, and every class descriptor answers it as its HInstance.
void setKivrelModuleHandle(HINSTANCE instance);
HINSTANCE kivrelModuleHandle();

// The string of that id from the plug-in's table; null without a module handle or for an id the table lacks.
const MCHAR* loadResourceString(UINT id);
