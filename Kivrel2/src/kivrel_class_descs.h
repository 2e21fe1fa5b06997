// The class descriptors of the six controllers and of the argument manager: process-wide objects through which
// the host learns the classes and creates their objects. A controller made while not loading has its default
// static sub-controller; the manager's descriptor hands out the one manager and also acts on it itself.
#pragma once

#include "host/class_desc.h"
#include "kivrel_controls.h"
#include "kivrel_manager.h"
#include "kivrel_resources.h"

template <class Controller>
class KivrelClassDesc : public ClassDesc2 {
public:
    int IsPublic() override { return TRUE; }
    void* Create(BOOL loading) override { return static_cast<Control*>(new Controller(loading)); }
    const MCHAR* ClassName() override { return loadResourceString(Controller::classNameId); }
    SClass_ID SuperClassID() override { return Controller::superClassId; }
    Class_ID ClassID() override { return Controller::classId; }
    const MCHAR* Category() override { return u""; }
    const MCHAR* InternalName() override { return Controller::internalName; }
    HINSTANCE HInstance() override { return kivrelModuleHandle(); }
};

using FloatKivrelClassDesc = KivrelClassDesc<FloatKivrelControl>;
using Point3KivrelClassDesc = KivrelClassDesc<Point3KivrelControl>;
using PositionKivrelClassDesc = KivrelClassDesc<PositionKivrelControl>;
using RotationKivrelClassDesc = KivrelClassDesc<RotationKivrelControl>;
using ScaleKivrelClassDesc = KivrelClassDesc<ScaleKivrelControl>;
using VisibilityKivrelClassDesc = KivrelClassDesc<VisibilityKivrelControl>;

inline constexpr Class_ID KIVREL_MANAGER_CLASS_ID{0x1b852c15, 0x6d124382};
inline constexpr SClass_ID KIVREL_MANAGER_SUPER_CLASS_ID = 0x900F;

class KivrelManagerClassDesc : public ClassDesc2, public IKivrelManager {
public:
    int IsPublic() override { return TRUE; }
    // The manager itself, as an IKivrelManager.
    void* Create(BOOL) override { return static_cast<IKivrelManager*>(&kivrelManager()); }
    const MCHAR* ClassName() override { return u"Kivrel Manager"; }
    SClass_ID SuperClassID() override { return KIVREL_MANAGER_SUPER_CLASS_ID; }
    Class_ID ClassID() override { return KIVREL_MANAGER_CLASS_ID; }
    const MCHAR* Category() override { return u""; }
    const MCHAR* InternalName() override { return u"Kivrel Manager"; }
    HINSTANCE HInstance() override { return kivrelModuleHandle(); }

    int GetCurrentArgument() override { return kivrelManager().GetCurrentArgument(); }
    void SetCurrentArgument(int argument) override { kivrelManager().SetCurrentArgument(argument); }
};

extern FloatKivrelClassDesc floatKivrelDesc;
extern Point3KivrelClassDesc point3KivrelDesc;
extern PositionKivrelClassDesc positionKivrelDesc;
extern RotationKivrelClassDesc rotationKivrelDesc;
extern ScaleKivrelClassDesc scaleKivrelDesc;
extern VisibilityKivrelClassDesc visibilityKivrelDesc;
extern KivrelManagerClassDesc kivrelManagerDesc;
