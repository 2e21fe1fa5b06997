// The entry points of the argument toolbar's module (arg_toolbar_module.h).
#include "arg_toolbar_module.h"

#include <QPointer>
#include <type_traits>

#include "arg_toolbar.h"
#include "host/plugin_entry.h"

// The toolbar is handed out behind a heap QPointer, which turns null when the main window destroys
// the toolbar; ReleaseArgToolbar frees it.
PLUGIN_EXPORT void* CreateArgToolbar(QMainWindow* window, void (*onArgument)(int)) {
    return new QPointer<QArgToolbar>(new QArgToolbar(window, onArgument));
}

PLUGIN_EXPORT void SetArgToolbarValue(void* toolbar, int argument) {
    // Does nothing once the toolbar is gone.
    if (QArgToolbar* shown = *static_cast<QPointer<QArgToolbar>*>(toolbar))
        shown->SetValue(argument);
}

PLUGIN_EXPORT void ReleaseArgToolbar(void* toolbar) {
    auto* guarded = static_cast<QPointer<QArgToolbar>*>(toolbar);
    // A live toolbar is only disconnected, not destroyed: the main window owns it.
    if (QArgToolbar* shown = *guarded)
        shown->disconnectArgument();
    delete guarded;
}

// The build fails if an export's signature differs from the pointer type its users call through.
static_assert(std::is_same_v<decltype(&CreateArgToolbar), CreateArgToolbarFn>);
static_assert(std::is_same_v<decltype(&SetArgToolbarValue), SetArgToolbarValueFn>);
static_assert(std::is_same_v<decltype(&ReleaseArgToolbar), ReleaseArgToolbarFn>);
