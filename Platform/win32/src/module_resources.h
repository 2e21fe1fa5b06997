// Lookup of registered dialog templates for the dialog runtime.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "win32/resources.h"

namespace win32stub {

// A copy of the module's dialog template `name` (an integer resource); nothing, with the error set, when the
// module has none.
std::optional<std::vector<std::uint8_t>> dialog_resource(HINSTANCE module, LPCWSTR name);

}  // namespace win32stub
