#include "host/scene_export.h"

// Out of line so that the classes' type information lives in the stand-in once, whichever module made the object.
ExpInterface::~ExpInterface() = default;

SceneExport::~SceneExport() = default;

BOOL SceneExport::SupportsOptions(int, DWORD) { return FALSE; }
