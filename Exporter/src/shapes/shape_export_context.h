// What the shape and helper converters of one export share with the exporter: the model being built, the
// position of the origin marker, its material conversion, and the export of a host node with its subtree under
// a model node, which level-of-detail and number roots use for their children. Host user-interface thread only.
#pragma once

#include <functional>

#include <osg/Vec3d>

#include "host/node.h"
#include "lights/material_source.h"
#include "nodes/root_node.h"

struct ShapeExportContext {
    model::Ref<model::RootNode> root;
    osg::Vec3d origin{0.0, 0.0, 0.0};
    MaterialSource materials;
    std::function<void(const model::Ref<model::Node>& parent, INode* node, const float skinBox[6])> exportNode;
};
