// The scene walk: a host node and its subtree as model nodes. Each node moves the progress bar and honours the
// user's cancel; a hidden node is left out with its subtree unless hidden objects are exported. The node's user
// text (the material attribute's user defines, then the node's own) is parsed, its transform chain built, and
// its evaluated object handed to the converter of its kind and TYPE flags; then its children follow under the
// chain end. Problems go to the export error list and the walk goes on. Host UI thread only; the recursion is
// as deep as the host hierarchy.
#pragma once

#include <cstdint>
#include <string>

#include "lights/fake_lights_exporter.h"
#include "meshes/geometry_export.h"
#include "meshes/render_node_export.h"
#include "scene/bones_registry.h"
#include "shapes/shape_export_context.h"
#include "walk/argument_animation.h"

// The converters' shared state for one export; all borrowed. The walk makes the shape context's exportNode
// call back into it, so level-of-detail and number roots export their children through the walk.
class SceneWalk {
public:
    SceneWalk(BonesRegistry& bones, GeometryExport& geometry, ShapeExportContext& shapes,
              FakeLightsExporter& fakeLights, std::uint32_t nodeTotal);

    void exportNode(model::Ref<model::Node> parent, INode* node, SkinBox skinBox);

    std::uint32_t nodeIndex() const { return nodeIndex_; }

private:
    void exportObject(model::Ref<model::Node>& parent, INode* node, Object* object, const NodeParams& params,
                      SkinBox& skinBox, bool& childrenTaken);
    void exportLight(const model::Ref<model::Node>& parent, INode* node, Object* object, const char* name);
    void exportShape(const model::Ref<model::Node>& parent, INode* node, Object* object, const NodeParams& params);
    void exportHelper(const model::Ref<model::Node>& parent, INode* node, Object* object, const NodeParams& params,
                      SkinBox& skinBox, bool& childrenTaken);

    BonesRegistry& bones_;
    GeometryExport& geometry_;
    ShapeExportContext& shapes_;
    FakeLightsExporter& fakeLights_;
    ArgumentReaders arguments_;
    std::uint32_t nodeIndex_ = 0;
    std::uint32_t nodeTotal_;
};

// The node's user text as the walk parses it, into `params`. A parse failure empties the properties, arrays and
// TYPE flags (the other fields keep what the parse set) and is reported only when invalid user texts are errors.
void readNodeParams(INode* node, NodeParams& params);

// Whether a helper may become a connector by its name and the scene file's base name (case-blind).
bool mayBecomeConnector(INode* node, const std::string& name);
