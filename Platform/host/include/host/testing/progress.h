// Test control: a scripted cancel request. After `polls` calls of GetCancel that answer false, every later call
// answers true (until SetCancel(FALSE) or another script); a negative count removes the script.
#pragma once

#include "host/types.h"

namespace hoststub::testing {

HOSTSTUB_API void cancel_after(int polls);

}  // namespace hoststub::testing
