// The host's own classes by identity, as the host makes them when a plug-in asks for a default controller or a
// saved scene names them. Objects made here belong to whoever references them next (host/reference.h).
#pragma once

#include "host/control.h"

// The host's keyframe controllers (linear ones interpolate linearly, the on/off one steps between its keys).
inline constexpr Class_ID LINEAR_FLOAT_CLASS_ID{0x2001, 0};
inline constexpr Class_ID LINEAR_POSITION_CLASS_ID{0x2002, 0};
inline constexpr Class_ID LINEAR_ROTATION_CLASS_ID{0x2003, 0};
inline constexpr Class_ID LINEAR_SCALE_CLASS_ID{0x2004, 0};
inline constexpr Class_ID BEZIER_POINT3_CLASS_ID{0x200A, 0};
inline constexpr Class_ID ONOFF_CONTROL_CLASS_ID{0x984b8d27, 0x938f3e43};
// The position/rotation/scale transform controller; the stand-in's own id.
inline constexpr Class_ID PRS_CONTROL_CLASS_ID{0x48535453, 0x1};

// A new host controller of that class, or null when the host has none of that identity.
HOSTSTUB_API Control* CreateHostController(SClass_ID sid, Class_ID cid);

// New controllers of the host's default kinds: linear float, Bezier Point3, linear position, rotation and scale,
// and the position/rotation/scale transform controller.
HOSTSTUB_API Control* NewDefaultFloatController();
HOSTSTUB_API Control* NewDefaultPoint3Controller();
HOSTSTUB_API Control* NewDefaultPositionController();
HOSTSTUB_API Control* NewDefaultRotationController();
HOSTSTUB_API Control* NewDefaultScaleController();
HOSTSTUB_API Control* NewDefaultMatrix3Controller();

namespace hoststub {

// A new object of one of the host's own classes, or null when the host has no class of that identity.
HOSTSTUB_API ReferenceTarget* create_host_object(SClass_ID sid, Class_ID cid, BOOL loading = FALSE);

// Whether objects of this super class are reference targets (controllers, custom attributes, ...), so that the
// host may hold them in its object graph.
HOSTSTUB_API bool is_reference_target_class(SClass_ID sid);

}  // namespace hoststub
