// Test control: what a user does with the host's custom controls, as events a dialog script plays.
#pragma once

#include "win32/testing/dialogs.h"

namespace hoststub::testing {

// Sets spinner `spinnerId` to `value` (clamped) as a user's drag that ends there: the linked edit shows it and the
// dialog hears one CC_SPINNER_CHANGE (not dragging).
win32stub::testing::DialogEvent spin(int spinnerId, int value);
// Enter in custom edit `editId`: a spinner linked to it takes the edit's number (clamped; text that is no number
// leaves it as it was) and notifies its change, then the dialog hears WM_CUSTEDIT_ENTER.
win32stub::testing::DialogEvent enter(int editId);

}  // namespace hoststub::testing
