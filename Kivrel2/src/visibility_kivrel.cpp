/*
 * Visibility Kivrel: a read multiplies a start value by one on/off state per entry, and a write
 * goes as a relative change to the active entry's sub-controller.
 */
#include "kivrel_controls.h"

void VisibilityKivrelControl::GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) {
    // An absolute read starts visible at 1; a relative one starts from the caller's value.
    float visible = method == CTRL_ABSOLUTE ? 1.0f : *static_cast<float*>(value);
    // In static mode no entry is read, so the start value comes back unchanged.
    if (!IsStaticMode()) {
        for (int i = 0; i < count(); ++i) {
            Control* c = entryController(i);
            if (!c)
                continue;
            float state = 0;
            // Each entry's own validity is dropped; the result is valid only at t.
            Interval scratch = FOREVER;
            c->GetValue(argumentTime(i, t), &state, scratch, CTRL_ABSOLUTE);
            // Any positive state counts as 1 and anything else as 0, so one hidden entry hides
            // all: states 0.7 and -1 give 1 x 1 x 0 = 0.
            visible *= state > 0 ? 1.0f : 0.0f;
        }
    }
    *static_cast<float*>(value) = visible;
    valid.SetInstant(t);
}

void VisibilityKivrelControl::SetValue(TimeValue t, void* value, int commit, GetSetMethod method) {
    Control* active = GetController(GetActiveIndex());
    // Without an active sub-controller the write is dropped.
    if (!active)
        return;
    float change = *static_cast<float*>(value);
    // An absolute target becomes its difference from the current product: asking for 1 when the
    // product is 0 sends +1.
    if (method == CTRL_ABSOLUTE) {
        float total = 0;
        Interval scratch = FOREVER;
        GetValue(t, &total, scratch, CTRL_ABSOLUTE);
        change -= total;
    }
    active->SetValue(t, &change, commit, CTRL_RELATIVE);
}

void VisibilityKivrelControl::SetArgValue(int index, TimeValue t, void* value) { setEntryValue(index, t, value); }

Control* VisibilityKivrelControl::CreateDefaultSubController() {
    Control* c = newDefaultStatic();
    if (c) {
        float hidden = 0;
        // A new default sub-controller holds 0 from time 0, which a read counts as hidden.
        c->SetValue(0, &hidden, 1, CTRL_ABSOLUTE);
    }
    return c;
}
