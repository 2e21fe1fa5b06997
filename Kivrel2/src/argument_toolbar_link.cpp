/*
 * Holds one toolbar setter and forwards argument changes to it while one is connected.
 */
#include "argument_toolbar_link.h"

namespace {

ArgumentToolbarSetter toolbarSetter = nullptr;

}  // namespace

void connectArgumentToolbar(ArgumentToolbarSetter setter) { toolbarSetter = setter; }

void pushArgumentToToolbar(int argument) {
    if (toolbarSetter)
        toolbarSetter(argument);
}
