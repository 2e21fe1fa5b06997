/*
 * Helpers shared by the mesh exports: a node's name as UTF-8, a transform node holding the object
 * offset, and a finished model vertex buffer built from welded records through MeshCreator.
 */
#include "meshes/mesh_nodes.h"

#include "class_registry.h"
#include "helpers/matrices.h"
#include "kx/utf8.h"
#include "meshes/mesh_creator.h"

std::string utf8Name(INode* node) { return wide_to_utf8(node->GetName()); }

model::Ref<model::TransformNode> appendObjectOffset(const model::Ref<model::Node>& parent, INode* node, TimeValue t,
                                                   const std::string& name) {
    const osg::Matrixd offset = utils::getObjectOffsetMatrix(node, t);
    auto transform = model::ClassRegistry::instance().create<model::TransformNode>(offset);
    transform->setName(name.c_str());
    // Inserted with a null second argument, which the header describes as appending it after the
    // parent's other children.
    parent->insert(model::Ref<model::Node>(transform.get()), nullptr);
    return transform;
}

model::Vertices buildVertices(const model::VertexFormat& format, ExportVertices& records) {
    MeshCreator creator(format, std::uint32_t(records.size()));
    for (std::uint32_t i = 0; i < records.size(); ++i)
        creator.setVertex(i, records[i]);
    // Frees the records' storage right after they are copied in, before the interleaved buffer is
    // allocated.
    ExportVertices().swap(records);
    kx::vector<float> floats;
    creator.fillVertexBuffer(floats);
    const std::uint32_t size = format.getVertexSize();
    // A vertex size of 0 gives zero vertices rather than dividing by zero.
    return model::Vertices(floats, size ? floats.size() / size : 0, format);
}
