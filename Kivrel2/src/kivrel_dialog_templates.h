// The controller dialog's layout, shared by the track view's modal dialog and the motion panel's rollup page,
// and the ids of its controls. The templates are registered with the module's resources.
#pragma once

#include "host/types.h"

inline constexpr WORD IDD_KIVREL_TRACK = 101;
inline constexpr WORD IDD_KIVREL_MOTION = 102;

inline constexpr int IDC_KIVREL_ADD = 1002;
inline constexpr int IDC_KIVREL_DELETE = 1003;
inline constexpr int IDC_KIVREL_CLEAR = 1004;
inline constexpr int IDC_KIVREL_SET_ACTIVE = 1005;
inline constexpr int IDC_KIVREL_LIST = 1006;
inline constexpr int IDC_KIVREL_ARGUMENT_EDIT = 1007;
inline constexpr int IDC_KIVREL_ARGUMENT_SPIN = 1008;
inline constexpr int IDC_KIVREL_NAME_EDIT = 1009;
inline constexpr int IDC_KIVREL_CLEAR_ACTIVE = 1010;

// Registers both templates under the module handle.
void registerKivrelDialogTemplates(HINSTANCE instance);
