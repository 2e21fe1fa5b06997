/*
 * Rotation Kivrel: reads turn the composed parts into a quaternion; writes go to the
 * sub-controller chosen by transformChange, with the rotations of the transforms before and after
 * it removed.
 */
#include "kivrel_controls.h"

void RotationKivrelControl::GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) {
    Matrix3 total;
    // The value is replaced only when composeParts succeeds; valid becomes the instant t either
    // way.
    if (composeParts(t, value, method, total))
        *static_cast<Quat*>(value) = Quat(total);
    valid.SetInstant(t);
}

void RotationKivrelControl::SetValue(TimeValue t, void* value, int commit, GetSetMethod method) {
    const TransformChange change = transformChange(t);
    if (!change.target.control)
        return;
    if (method == CTRL_ABSOLUTE) {
        // Quat of each matrix keeps only its rotation: the after part's inverse goes on the left,
        // the before part's on the right.
        Quat stored = (Inverse(Quat(change.after)) * *static_cast<Quat*>(value)) * Inverse(Quat(change.before));
        change.target.control->SetValue(change.target.time, &stored, commit, method);
    } else {
        // A relative turn keeps its angle; only its axis moves, through the inverse of the before
        // transform without translation.
        AngAxis turn = *static_cast<AngAxis*>(value);
        turn.axis = VectorTransform(Inverse(change.before), turn.axis);
        change.target.control->SetValue(change.target.time, &turn, commit, method);
    }
    notifyValueSet();
}

void RotationKivrelControl::SetArgValue(int index, TimeValue t, void* value) {
    Matrix3 rest;
    readStatic(&rest);
    const Quat restRotation(rest);
    // The entry stores the rotation conjugated by the static rest rotation: its inverse on the
    // left, itself on the right.
    Quat stored = (Inverse(restRotation) * *static_cast<Quat*>(value)) * restRotation;
    setEntryValue(index, t, &stored);
}
