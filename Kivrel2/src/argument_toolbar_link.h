// The link from the argument manager to the argument toolbar. Until a toolbar connects itself, changes of the
// current argument are shown nowhere. Host user-interface thread only.
#pragma once

using ArgumentToolbarSetter = void (*)(int argument);

// The toolbar's setter of its shown value; null disconnects.
void connectArgumentToolbar(ArgumentToolbarSetter setter);

// Shows `argument` in the toolbar when one is connected.
void pushArgumentToToolbar(int argument);
