// Controllers: objects that give an animated value at a time. What `value` points at depends on the super class
// and the method:
//   float (CTRL_FLOAT_CLASS_ID):        float; relative get adds to it, relative set adds to the stored value.
//   Point3 (CTRL_POINT3_CLASS_ID):      Point3, the same way.
//   position (CTRL_POSITION_CLASS_ID):  absolute Point3; relative get pre-translates a Matrix3; relative set adds
//                                       a Point3.
//   rotation (CTRL_ROTATION_CLASS_ID):  absolute Quat; relative get pre-rotates a Matrix3; relative set turns the
//                                       stored rotation further by an AngAxis (stored * Quat(angaxis)).
//   scale (CTRL_SCALE_CLASS_ID):        absolute ScaleValue; relative get applies the scaling before a Matrix3
//                                       (ApplyScaling); relative set multiplies the factors and the orientations.
//   transform (CTRL_MATRIX3_CLASS_ID):  a Matrix3 relative to the parent; relative get multiplies it before the
//                                       caller's matrix, absolute get and set use it whole.
// GetValue narrows `valid` to the times for which the value holds. Host user-interface thread only.
#pragma once

#include "host/math.h"
#include "host/reference.h"

enum GetSetMethod { CTRL_RELATIVE = 0, CTRL_ABSOLUTE = 1 };

inline constexpr SClass_ID CTRL_FLOAT_CLASS_ID = 0x9003;
inline constexpr SClass_ID CTRL_POINT3_CLASS_ID = 0x9005;
inline constexpr SClass_ID CTRL_MATRIX3_CLASS_ID = 0x9008;
inline constexpr SClass_ID CTRL_POSITION_CLASS_ID = 0x900B;
inline constexpr SClass_ID CTRL_ROTATION_CLASS_ID = 0x900C;
inline constexpr SClass_ID CTRL_SCALE_CLASS_ID = 0x900D;

class IKEnumCallback;
class IKDeriv;

class HOSTSTUB_API Control : public ReferenceTarget {
public:
    // Takes over what it can of the controller it replaces.
    virtual void Copy(Control* from);
    virtual void GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) = 0;
    virtual void SetValue(TimeValue t, void* value, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) = 0;
    virtual void CommitValue(TimeValue t);
    virtual void RestoreValue(TimeValue t);
    // FALSE for controllers made of sub-controllers.
    virtual BOOL IsLeaf() { return TRUE; }
    virtual BOOL IsKeyable() { return FALSE; }
    virtual BOOL CanApplyEaseMultCurves() { return TRUE; }
    virtual void EnumIKParams(IKEnumCallback& callback);
    virtual BOOL CompDeriv(TimeValue t, Matrix3& ptm, IKDeriv& derivs, DWORD flags);

    // The parts of a transform controller; null for other controllers.
    virtual Control* GetPositionController() { return nullptr; }
    virtual Control* GetRotationController() { return nullptr; }
    virtual Control* GetScaleController() { return nullptr; }
    virtual BOOL SetPositionController(Control*) { return FALSE; }
    virtual BOOL SetRotationController(Control*) { return FALSE; }
    virtual BOOL SetScaleController(Control*) { return FALSE; }
};
