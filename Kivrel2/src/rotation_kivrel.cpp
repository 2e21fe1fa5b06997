#include "kivrel_controls.h"

void RotationKivrelControl::GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) {
    if (method == CTRL_RELATIVE) {
        readAll(t, value);
    } else {
        Matrix3 total;
        readAll(t, &total);
        *static_cast<Quat*>(value) = Quat(total);
    }
    valid.SetInstant(t);
}

void RotationKivrelControl::SetValue(TimeValue t, void* value, int commit, GetSetMethod method) {
    const ValueTarget target = valueTarget(t);
    if (!target.control)
        return;
    Matrix3 before, after;
    readBefore(target, t, &before);
    readAfter(target, t, &after);
    if (method == CTRL_ABSOLUTE) {
        Quat stored = (Inverse(Quat(after)) * *static_cast<Quat*>(value)) * Inverse(Quat(before));
        target.control->SetValue(target.time, &stored, commit, method);
    } else {
        AngAxis turn = *static_cast<AngAxis*>(value);
        turn.axis = VectorTransform(Inverse(before), turn.axis);
        target.control->SetValue(target.time, &turn, commit, method);
    }
    notifyValueSet();
}

void RotationKivrelControl::SetArgValue(int index, TimeValue t, void* value) {
    Matrix3 rest;
    readStatic(&rest);
    const Quat restRotation(rest);
    Quat stored = (Inverse(restRotation) * *static_cast<Quat*>(value)) * restRotation;
    setEntryValue(index, t, &stored);
}
