#include "host/host_classes.h"

#include <algorithm>

#include "host/cust_attrib.h"
#include "host/key_control.h"
#include "host/prs_control.h"

Control* NewDefaultFloatController() { return new hoststub::LinearFloatControl; }
Control* NewDefaultPoint3Controller() { return new hoststub::BezierPoint3Control; }
Control* NewDefaultPositionController() { return new hoststub::LinearPositionControl; }
Control* NewDefaultRotationController() { return new hoststub::LinearRotationControl; }
Control* NewDefaultScaleController() { return new hoststub::LinearScaleControl; }
Control* NewDefaultMatrix3Controller() { return new hoststub::PRSControl; }

Control* CreateHostController(SClass_ID sid, Class_ID cid) {
    ReferenceTarget* made = hoststub::create_host_object(sid, cid);
    if (auto* c = dynamic_cast<Control*>(made))
        return c;
    if (made)
        made->DeleteThis();
    return nullptr;
}

namespace hoststub {
namespace {

struct HostClass {
    SClass_ID sid;
    Class_ID cid;
    ReferenceTarget* (*make)(BOOL loading);
};

template <class T>
ReferenceTarget* make(BOOL) {
    return new T;
}

const HostClass hostClasses[] = {
    {CTRL_FLOAT_CLASS_ID, LINEAR_FLOAT_CLASS_ID, make<LinearFloatControl>},
    {CTRL_FLOAT_CLASS_ID, ONOFF_CONTROL_CLASS_ID, make<OnOffControl>},
    {CTRL_POINT3_CLASS_ID, BEZIER_POINT3_CLASS_ID, make<BezierPoint3Control>},
    {CTRL_POSITION_CLASS_ID, LINEAR_POSITION_CLASS_ID, make<LinearPositionControl>},
    {CTRL_ROTATION_CLASS_ID, LINEAR_ROTATION_CLASS_ID, make<LinearRotationControl>},
    {CTRL_SCALE_CLASS_ID, LINEAR_SCALE_CLASS_ID, make<LinearScaleControl>},
    {CTRL_MATRIX3_CLASS_ID, PRS_CONTROL_CLASS_ID, [](BOOL loading) -> ReferenceTarget* { return new PRSControl(loading); }},
};

}  // namespace

ReferenceTarget* create_host_object(SClass_ID sid, Class_ID cid, BOOL loading) {
    for (const HostClass& c : hostClasses)
        if (c.sid == sid && c.cid == cid)
            return c.make(loading);
    return nullptr;
}

bool is_reference_target_class(SClass_ID sid) {
    static const SClass_ID targets[] = {REF_TARGET_CLASS_ID,    CTRL_FLOAT_CLASS_ID,    CTRL_POINT3_CLASS_ID,
                                        CTRL_MATRIX3_CLASS_ID,  CTRL_POSITION_CLASS_ID, CTRL_ROTATION_CLASS_ID,
                                        CTRL_SCALE_CLASS_ID,    CUST_ATTRIB_CLASS_ID};
    return std::find(std::begin(targets), std::end(targets), sid) != std::end(targets);
}

}  // namespace hoststub
