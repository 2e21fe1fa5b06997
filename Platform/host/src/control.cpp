#include "host/control.h"

void Control::Copy(Control*) {}

void Control::CommitValue(TimeValue) {}

void Control::RestoreValue(TimeValue) {}

void Control::EnumIKParams(IKEnumCallback&) {}

BOOL Control::CompDeriv(TimeValue, Matrix3&, IKDeriv&, DWORD) { return FALSE; }
