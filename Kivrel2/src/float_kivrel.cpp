/*
 * Float controller: reads add up every part, and writes go to the summed setter or to one entry.
 */
#include "kivrel_controls.h"

void FloatKivrelControl::GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) {
    // An absolute read starts from zero, so readAll's relative reads sum the parts into it.
    if (method == CTRL_ABSOLUTE)
        *static_cast<float*>(value) = 0;
    readAll(t, value);
    valid.SetInstant(t);
}

void FloatKivrelControl::SetValue(TimeValue t, void* value, int commit, GetSetMethod method) {
    setSummedValue(t, value, commit, method);
}

void FloatKivrelControl::SetArgValue(int index, TimeValue t, void* value) { setEntryValue(index, t, value); }
