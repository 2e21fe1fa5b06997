// Test control: puts the core interface back as a process starts with it, for fixtures that change it.
#pragma once

#include "host/types.h"

namespace hoststub::testing {

// An empty scene with no file path, no selection, no host folders, host version 1.0.0.0, time 0, no cancel request
// (set or scripted); the call record off and empty; no scripted track-view picks and pages as wide as their
// templates. Notification registrations and open rollup pages are left to their owners.
HOSTSTUB_API void reset_host();

}  // namespace hoststub::testing
