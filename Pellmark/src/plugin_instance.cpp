/*
 * Holds the single definition of the module handle that DllMain stores.
 */
#include "plugin_instance.h"

HINSTANCE pluginInstance = nullptr;
