// The affinity masks the stand-in answers with (real by default, replaced by tests).
#pragma once

#include "win32/types.h"

namespace win32stub {

DWORD_PTR process_affinity_mask();
DWORD_PTR system_affinity_mask();

}  // namespace win32stub
