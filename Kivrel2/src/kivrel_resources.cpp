#include "kivrel_resources.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

HINSTANCE moduleHandle = nullptr;

struct StringResource {
    UINT id;
    const MCHAR* text;
};

const StringResource stringTable[] = {
    {1, u"Kivrel Controller"}, {2, u"Brindlemark Plugins"}, {8, u"Kivrel Float"},
    {9, u"Kivrel Point"},      {10, u"Kivrel Position"},    {11, u"Kivrel Rotation"},
    {12, u"Kivrel Scale"},     {14, u"KivrelGUP"},          {15, u"Kivrel Visibility"},
};

MCHAR loadedText[512];

}  // namespace

void setKivrelModuleHandle(HINSTANCE instance) { moduleHandle = instance; }

HINSTANCE kivrelModuleHandle() { return moduleHandle; }

const MCHAR* loadResourceString(UINT id) {
    if (!moduleHandle)
        return nullptr;
    const auto found = std::find_if(std::begin(stringTable), std::end(stringTable),
                                    [id](const StringResource& s) { return s.id == id; });
    if (found == std::end(stringTable))
        return nullptr;
    const std::size_t units = std::min(std::char_traits<MCHAR>::length(found->text), std::size(loadedText) - 1);
    std::copy_n(found->text, units, loadedText);
    loadedText[units] = 0;
    return loadedText;
}
