// The export attribute of the Qt 5 host library's symbols. Its names live in the inline namespace `qt5`, so a
// process that also loads the Qt 6 host library binds each module to its own.
#pragma once

#define HOSTQT5_API __attribute__((visibility("default")))
