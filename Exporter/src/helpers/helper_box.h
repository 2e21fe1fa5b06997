// The box of a helper in the exported scene's space (axes changed to Y-up and scaled by the model scale), taken
// at time 0: min x, y, z, then max x, y, z.
#pragma once

#include "host/node.h"

void getHelperBox(float box[6], INode* node, DummyObject* helper);
