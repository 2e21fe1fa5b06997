// Test control of the module stand-in's version resources.
#pragma once

#include "win32/types.h"

namespace win32stub::testing {

// Every module is without a version resource again, as before any register_version_resource.
WIN32STUB_API void forget_version_resources();

}  // namespace win32stub::testing
