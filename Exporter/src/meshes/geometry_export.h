// What the geometry exports of one export share: the model being built, the normal smoother that collects its
// render nodes, and the scene's bone registry. The exporter object owns all three; the exports borrow them.
#pragma once

#include "meshes/normal_smoother.h"
#include "nodes/root_node.h"
#include "scene/bones_registry.h"

struct GeometryExport {
    model::RootNode& root;
    NormalSmoother& smoother;
    BonesRegistry& bones;
};
