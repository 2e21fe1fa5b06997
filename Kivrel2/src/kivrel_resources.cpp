/*
 * Keeps the plug-in's module handle and registers the string table and dialog templates under it;
 * strings load through LoadStringW into one shared buffer.
 */
#include "kivrel_resources.h"

#include <iterator>

#include "kivrel_dialog_templates.h"
#include "win32/resources.h"

namespace {

HINSTANCE moduleHandle = nullptr;

const win32stub::StringResource stringTable[] = {
    {1, u"Kivrel Controller"}, {2, u"Brindlemark Plugins"}, {8, u"Kivrel Float"},
    {9, u"Kivrel Point"},      {10, u"Kivrel Position"},    {11, u"Kivrel Rotation"},
    {12, u"Kivrel Scale"},     {14, u"KivrelGUP"},          {15, u"Kivrel Visibility"},
};

MCHAR loadedText[512];

}  // namespace

void setKivrelModuleHandle(HINSTANCE instance) {
    // The resources registered under the old handle are dropped first, so a null handle leaves
    // none registered.
    if (moduleHandle)
        win32stub::forget_module_resources(moduleHandle);
    moduleHandle = instance;
    if (instance) {
        win32stub::register_string_resources(instance, stringTable);
        registerKivrelDialogTemplates(instance);
    }
}

HINSTANCE kivrelModuleHandle() { return moduleHandle; }

const MCHAR* loadResourceString(UINT id) {
    // LoadStringW answers 0 for an id with no string; it gets the buffer's size in units, so
    // longer text is cut off.
    if (!moduleHandle || LoadStringW(moduleHandle, id, loadedText, int(std::size(loadedText))) == 0)
        return nullptr;
    return loadedText;
}
