#include "animation/key_readers.h"

#include "errors/export_errors.h"

namespace {

// Calls visit(t, value) for every key with the value the controller gives at its time. NumKeys is asked again
// after each key, as the host may change the count while evaluating.
template <class Value, class Visit>
void forEachKey(Control* controller, const Value& start, Visit&& visit) {
    if (!controller)
        return;
    for (int i = 0; i < controller->NumKeys(); ++i) {
        const TimeValue t = controller->GetKeyTime(i);
        Value value = start;
        Interval valid = NEVER;
        controller->GetValue(t, &value, valid, CTRL_ABSOLUTE);
        visit(t, value);
    }
}

// The chain of orientations, each made closest to the one before, as model quaternions.
class OrientationChain {
public:
    osg::Quat next(Quat q) {
        if (hasPrevious_)
            q.MakeClosest(previous_);
        previous_ = q;
        hasPrevious_ = true;
        return osg::Quat(-q.x, -q.y, -q.z, q.w);
    }

private:
    Quat previous_;
    bool hasPrevious_ = false;
};

}  // namespace

double keyTimeSeconds(TimeValue t) { return static_cast<double>(t) / 4800.0; }

void readFloatControllerKeys(FloatKeys& out, Control* controller, const char* nodeName) {
    out.clear();
    forEachKey(controller, 0.0f, [&](TimeValue t, float value) { out.push_back({keyTimeSeconds(t), value}); });
    if (controller && out.empty())
        logExportError("Node %s doesn't have any keys in float controller.", nodeName);
}

void readPoint3ControllerKeys(Point3Keys& out, Control* controller, const char* nodeName) {
    out.clear();
    forEachKey(controller, Point3(), [&](TimeValue t, const Point3& p) {
        out.push_back({keyTimeSeconds(t), osg::Vec3f(p.x, p.y, p.z)});
    });
    if (controller && out.empty())
        logExportError("Node %s doesn't have any keys in point3 controller.", nodeName);
}

void readPositionControllerKeys(PositionKeys& out, Control* controller, const char*) {
    out.clear();
    forEachKey(controller, Point3(), [&](TimeValue t, const Point3& p) {
        out.push_back({keyTimeSeconds(t), osg::Vec3d(p.x, p.y, p.z)});
    });
}

void readRotationControllerKeys(RotationKeys& out, Control* controller, const char*) {
    out.clear();
    OrientationChain chain;
    forEachKey(controller, Quat(), [&](TimeValue t, const Quat& q) {
        out.push_back({keyTimeSeconds(t), chain.next(q)});
    });
}

void readScaleControllerKeys(RotationKeys& orientations, PositionKeys& scales, Control* controller, const char*) {
    orientations.clear();
    scales.clear();
    OrientationChain chain;
    forEachKey(controller, ScaleValue(), [&](TimeValue t, const ScaleValue& v) {
        orientations.push_back({keyTimeSeconds(t), chain.next(v.q)});
        scales.push_back({keyTimeSeconds(t), osg::Vec3d(v.s.x, v.s.y, v.s.z)});
    });
}
