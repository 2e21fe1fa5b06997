#include "kivrel_controls.h"

void ScaleKivrelControl::GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) {
    if (method == CTRL_RELATIVE) {
        readAll(t, value);
    } else {
        Matrix3 total;
        readAll(t, &total);
        AffineParts parts;
        decomp_affine(total, &parts);
        *static_cast<ScaleValue*>(value) = ScaleValue(parts.k, parts.u);
    }
    valid.SetInstant(t);
}

void ScaleKivrelControl::SetValue(TimeValue t, void* value, int commit, GetSetMethod method) {
    const ValueTarget target = valueTarget(t);
    if (!target.control)
        return;
    ScaleValue stored = *static_cast<ScaleValue*>(value);
    if (method == CTRL_ABSOLUTE) {
        Matrix3 before, after;
        readBefore(target, t, &before);
        readAfter(target, t, &after);
        AffineParts undoBefore, undoAfter;
        decomp_affine(Inverse(before), &undoBefore);
        decomp_affine(Inverse(after), &undoAfter);
        stored.q = (Inverse(undoBefore.u) * stored.q) * Inverse(undoAfter.u);
        // The factors of the inverses undo the other parts' factors.
        stored.s = stored.s * (undoBefore.k * undoAfter.k);
    }
    target.control->SetValue(target.time, &stored, commit, method);
    notifyValueSet();
}

void ScaleKivrelControl::SetArgValue(int index, TimeValue t, void* value) {
    Matrix3 rest;
    readStatic(&rest);
    AffineParts undoRest;
    decomp_affine(Inverse(rest), &undoRest);
    const auto& v = *static_cast<ScaleValue*>(value);
    ScaleValue stored(v.s, (Inverse(undoRest.u) * v.q) * undoRest.u);
    setEntryValue(index, t, &stored);
}
