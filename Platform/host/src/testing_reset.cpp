/*
 * Returns the host to a fresh state between tests: new host state, recording off, empty call log,
 * reset panels.
 */
#include "host/testing/reset.h"

#include "host/testing/calls.h"
#include "host/testing/panels.h"
#include "host_state.h"

namespace hoststub::testing {

void reset_host() {
    host_state() = HostState();
    record_calls(false);
    clear_calls();
    reset_panels();
}

}  // namespace hoststub::testing
