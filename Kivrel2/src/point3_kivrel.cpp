/*
 * Point3 Kivrel: absolute reads start from the zero point, relative ones from the value passed in.
 */
#include "kivrel_controls.h"

void Point3KivrelControl::GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) {
    if (method == CTRL_ABSOLUTE)
        *static_cast<Point3*>(value) = Point3();
    readAll(t, value, &valid);
}

void Point3KivrelControl::SetValue(TimeValue t, void* value, int commit, GetSetMethod method) {
    // notifyValueSet runs only when setSummedValue reports a stored value.
    if (setSummedValue(t, value, commit, method))
        notifyValueSet();
}

void Point3KivrelControl::SetArgValue(int index, TimeValue t, void* value) { setEntryValue(index, t, value); }
