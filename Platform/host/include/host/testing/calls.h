// Test control: the record of host calls made by plug-ins (plug-in loading steps, progress, notifications,
// application data reads, object transforms asked of nodes). Off by default so that a long run of the host program
// keeps no record.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

namespace hoststub::testing {

// Keeps only the calls whose text starts with `only` (every call when it is empty).
HOSTSTUB_API void record_calls(bool on, std::string only = {});
// The calls since recording was switched on or the record was cleared, oldest first.
HOSTSTUB_API const std::vector<std::string>& calls();
HOSTSTUB_API void clear_calls();
// Lets a test's own plug-in module note its entry points in the same record.
HOSTSTUB_API void note_call(const std::string& call);

}  // namespace hoststub::testing
