// The value of a float track at a time: the first key's value at or before the first time, the last key's at or
// after the last time, linear between the neighbouring keys otherwise (computed in double, stored as float).
// Keys must be sorted by time. False, and out untouched, for an empty track.
#pragma once

#include "kx/containers.h"
#include "properties.h"

bool sampleFloatKeys(const kx::vector<model::AnimatedFloatProperty::Key>& keys, double t, float& out);
