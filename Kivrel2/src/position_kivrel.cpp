/*
 * Position Kivrel: reads take the translation of the parts composed by composeParts; writes go to
 * the one sub-controller chosen by transformChange, moved through the inverses of the transforms
 * before and after it.
 */
#include "kivrel_controls.h"

void PositionKivrelControl::GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) {
    Matrix3 total;
    // The value is replaced only when composeParts succeeds; valid becomes the instant t either
    // way.
    if (composeParts(t, value, method, total))
        *static_cast<Point3*>(value) = total.GetTrans();
    valid.SetInstant(t);
}

void PositionKivrelControl::SetValue(TimeValue t, void* value, int commit, GetSetMethod method) {
    const TransformChange change = transformChange(t);
    if (!change.target.control)
        return;
    const Point3& v = *static_cast<Point3*>(value);
    const Matrix3 undoAfter = Inverse(change.after), undoBefore = Inverse(change.before);
    // An absolute point goes through both inverses with their translation; a relative offset goes
    // through VectorTransform, which leaves translation out.
    Point3 stored = method == CTRL_ABSOLUTE ? (undoAfter * v) * undoBefore
                                            : VectorTransform(undoAfter, VectorTransform(undoBefore, v));
    change.target.control->SetValue(change.target.time, &stored, commit, method);
    notifyValueSet();
}

void PositionKivrelControl::SetArgValue(int index, TimeValue t, void* value) {
    Matrix3 rest;
    readStatic(&rest);
    // The entry stores the value moved through the static rest transform read by readStatic.
    Point3 stored = (Inverse(rest) * *static_cast<Point3*>(value)) * rest;
    setEntryValue(index, t, &stored);
}
