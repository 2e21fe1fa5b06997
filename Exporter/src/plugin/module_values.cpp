#include "plugin/module_values.h"

HINSTANCE hInstance = nullptr;
char pluginVersion[64] = {};
std::uint32_t exportInProgress = 0;
