// Steps the mesh exports share: a host node's name as UTF-8, the transform node that carries a node's object
// offset, and the model buffers of finished records.
#pragma once

#include <string>

#include "host/node.h"
#include "meshes/export_vertex_weld.h"
#include "nodes/transform_node.h"
#include "vertices.h"

std::string utf8Name(INode* node);

// A transform node with the node's object-offset matrix at t, named after it, appended as the parent's last child.
model::Ref<model::TransformNode> appendObjectOffset(const model::Ref<model::Node>& parent, INode* node, TimeValue t,
                                                   const std::string& name);

// Lays the records out in `format` (MeshCreator) and returns the model vertices; the records are dropped.
model::Vertices buildVertices(const model::VertexFormat& format, ExportVertices& records);
