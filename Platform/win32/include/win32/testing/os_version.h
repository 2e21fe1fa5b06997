// Test control of the operating-system version the stand-in reports.
#pragma once

#include "win32/types.h"

namespace win32stub::testing {

// Windows 7 with service pack 1 is (6, 1, 1). Back to 10.0 without service pack with reset_os_version.
WIN32STUB_API void set_os_version(DWORD major, DWORD minor, WORD service_pack);
WIN32STUB_API void reset_os_version();

}  // namespace win32stub::testing
