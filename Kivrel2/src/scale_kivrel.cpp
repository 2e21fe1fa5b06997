/*
 * Scale Kivrel: reads decompose the composed parts into factors and a stretch rotation; writes go
 * to the sub-controller chosen by transformChange, with absolute values corrected for the parts
 * before and after it and relative ones passed on unchanged.
 */
#include "kivrel_controls.h"

void ScaleKivrelControl::GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) {
    Matrix3 total;
    if (composeParts(t, value, method, total)) {
        AffineParts parts;
        // decomp_affine gives the factors in k and the stretch rotation in u, which together make
        // the returned ScaleValue.
        decomp_affine(total, &parts);
        *static_cast<ScaleValue*>(value) = ScaleValue(parts.k, parts.u);
    }
    valid.SetInstant(t);
}

void ScaleKivrelControl::SetValue(TimeValue t, void* value, int commit, GetSetMethod method) {
    const TransformChange change = transformChange(t);
    if (!change.target.control)
        return;
    ScaleValue stored = *static_cast<ScaleValue*>(value);
    if (method == CTRL_ABSOLUTE) {
        AffineParts undoBefore, undoAfter;
        decomp_affine(Inverse(change.before), &undoBefore);
        decomp_affine(Inverse(change.after), &undoAfter);
        // The stretch rotations of both inverses come off the axis, the before part's on the left
        // and the after part's on the right.
        stored.q = (Inverse(undoBefore.u) * stored.q) * Inverse(undoAfter.u);
        // The factors of the inverses undo the other parts' factors.
        stored.s = stored.s * (undoBefore.k * undoAfter.k);
    }
    change.target.control->SetValue(change.target.time, &stored, commit, method);
    notifyValueSet();
}

void ScaleKivrelControl::SetArgValue(int index, TimeValue t, void* value) {
    Matrix3 rest;
    readStatic(&rest);
    AffineParts undoRest;
    decomp_affine(Inverse(rest), &undoRest);
    const auto& v = *static_cast<ScaleValue*>(value);
    // Only the stretch axis moves into the rest transform's frame; the factors are stored as
    // given.
    ScaleValue stored(v.s, (Inverse(undoRest.u) * v.q) * undoRest.u);
    setEntryValue(index, t, &stored);
}
