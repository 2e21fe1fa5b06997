// Fake lights: sprites the engine draws with dedicated materials. A node typed "fake_lights" names the kind in its
// "light_type" user property ("omni" or "spot"). A flat rectangle mesh gives one static light at its centre; a
// shape gives one light at every distinct end point of its pieces, animated by an argument when its "arg"
// property is 0 or more (samples of the tracks "l1", "l2", ...). A node without a host material or "light_type"
// is skipped silently; every other problem goes to the export error list. Keeps nothing between calls.
#pragma once

#include "host/shape.h"
#include "lights/material_source.h"
#include "nodes/root_node.h"
#include "scene/node_params.h"

class FakeLightsExporter {
public:
    explicit FakeLightsExporter(MaterialSource materials) : materials_(std::move(materials)) {}

    // The light follows `parent` directly: the measured centre is already in its space. A spot light renames
    // the shader of the keeper's own material, so every later user of that host material gets it too.
    void exportMeshLights(const model::Ref<model::RootNode>& root, const model::Ref<model::Node>& parent, INode* node,
                          Object* object, const NodeParams& params, TimeValue t);
    // The lights hang from a new transform node holding the shape's object offset, named after the node.
    void exportShapeLights(const model::Ref<model::RootNode>& root, const model::Ref<model::Node>& parent,
                           INode* node, ShapeObject* shape, const NodeParams& params, TimeValue t);

private:
    MaterialSource materials_;
};
