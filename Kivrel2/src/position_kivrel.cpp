#include "kivrel_controls.h"

void PositionKivrelControl::GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) {
    if (method == CTRL_RELATIVE) {
        readAll(t, value);
    } else {
        Matrix3 total;
        readAll(t, &total);
        *static_cast<Point3*>(value) = total.GetTrans();
    }
    valid.SetInstant(t);
}

void PositionKivrelControl::SetValue(TimeValue t, void* value, int commit, GetSetMethod method) {
    const ValueTarget target = valueTarget(t);
    if (!target.control)
        return;
    Matrix3 before, after;
    readBefore(target, t, &before);
    readAfter(target, t, &after);
    const Point3& v = *static_cast<Point3*>(value);
    Point3 stored = method == CTRL_ABSOLUTE
                        ? (Inverse(after) * v) * Inverse(before)
                        : VectorTransform(Inverse(after), VectorTransform(Inverse(before), v));
    target.control->SetValue(target.time, &stored, commit, method);
    notifyValueSet();
}

void PositionKivrelControl::SetArgValue(int index, TimeValue t, void* value) {
    Matrix3 rest;
    readStatic(&rest);
    Point3 stored = (Inverse(rest) * *static_cast<Point3*>(value)) * rest;
    setEntryValue(index, t, &stored);
}
