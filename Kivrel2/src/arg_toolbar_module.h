// The argument toolbar's own module: Qt 5 code, loaded by Kivrel's utility plug-in only when the host has a main
// window, so that a host without a user interface never maps Qt 5. It lies in the "qt5" folder beside Kivrel's
// module, where the host does not look for plug-ins, and exports these C entry points.
#pragma once

class QMainWindow;

// Docks a new toolbar in `window`, which owns it; each value the user gives goes to `onArgument`. The result is a
// handle that knows when the window has destroyed the toolbar.
using CreateArgToolbarFn = void* (*)(QMainWindow* window, void (*onArgument)(int argument));
// Shows `argument` in the toolbar, unless it is gone.
using SetArgToolbarValueFn = void (*)(void* toolbar, int argument);
// Forgets the handle; the toolbar, when it is still there, stays in its window and no longer reports.
using ReleaseArgToolbarFn = void (*)(void* toolbar);

inline constexpr char16_t kArgToolbarModule[] = u"qt5\\KivrelToolbar.so";
