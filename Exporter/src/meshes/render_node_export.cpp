#include "meshes/render_node_export.h"

#include <stdexcept>

#include "class_registry.h"
#include "errors/export_errors.h"
#include "helpers/matrices.h"
#include "helpers/scene_lookups.h"
#include "kx/exception.h"
#include "meshes/distinct_corners.h"
#include "meshes/export_vertex_weld.h"
#include "meshes/face_corners.h"
#include "meshes/mesh_creator.h"
#include "meshes/mesh_nodes.h"
#include "meshes/skin_reader.h"
#include "meshes/tangent_frames.h"
#include "meshes/vertex_normal.h"
#include "settings/user_settings.h"

namespace {

constexpr std::size_t kMaxBoneNameLength = 32;

// A new model node: a skin node bound to the skin's bones when the host node has a Skin modifier.
struct NewNode {
    model::Ref<model::BaseMeshRenderNode> mesh;
    model::SkinNode* skin = nullptr;
    Modifier* skinModifier = nullptr;
};

NewNode createNode(GeometryExport& context, INode* node, const SkinBox& skinBox) {
    NewNode made;
    made.skinModifier = utils::findSkinModifier(node);
    if (!made.skinModifier) {
        made.mesh = model::ClassRegistry::instance().create<model::RenderNode>();
        return made;
    }
    const SkinInterface skin(made.skinModifier);
    if (!skin.get())
        throw kx::ExtException("No skin.", __FILE__, __LINE__);
    BonesRegistry::Indices skinBones;
    for (int b = 0; b < skin.get()->GetNumBones(); ++b)
        skinBones.push_back(context.bones.indexOf(skin.get()->GetBone(b)));
    if (skinBones.size() > kMaxSkinBones)
        throw kx::ExtException("Too much bones affecting this node.", __FILE__, __LINE__);
    auto skinNode = model::ClassRegistry::instance().create<model::SkinNode>();
    skinNode->setBoundingBox(skinBox);
    skinNode->setBoneCount(std::uint32_t(skinBones.size()) + 1);
    context.bones.setSkinBones(skinNode.get(), skinBones);
    made.skin = skinNode.get();
    made.mesh = skinNode;
    return made;
}

// (u, v) of a corner in set `set`, through the texture matrix of the first slot that reads the set, v flipped.
osg::Vec2f cornerTexCoord(const Mesh& mesh, int face, int corner, std::uint32_t channel, std::uint32_t set,
                          const model::PropertiesSet& material) {
    if (channel >= std::uint32_t(mesh.getNumMaps()))
        return {0.0f, 0.0f};
    const MeshMap& map = mesh.Map(int(channel));
    if (map.tv.empty() || map.tf.empty() || std::size_t(face) >= map.tf.size())
        return {0.0f, 0.0f};
    const DWORD tvert = map.tf[face].t[corner];
    if (tvert >= map.tv.size())
        return {0.0f, 0.0f};
    float u = map.tv[tvert].x, v = map.tv[tvert].y;
    const int slot = material.textureChannels.indexOf(set);
    if (slot >= 0) {
        // The slot's own matrix, even where the slot and the channel entry are numbered apart.
        const float* m = material.getTexture(std::uint32_t(slot)).matrix;
        const float tu = u * m[0] + v * m[4] + m[12];
        const float tv = u * m[1] + v * m[5] + m[13];
        u = tu, v = tv;
    }
    return {u, 1.0f - v};
}

void fillCorners(GeometryExport& context, INode* node, const NewNode& made, Mesh& mesh, int face,
                 const model::PropertiesSet& material, const kx::vector<std::uint32_t>& channels,
                 ExportVertices& records, std::uint32_t first) {
    const Face& f = mesh.faces[face];
    const bool normals = material.vertexFormat[model::Normal0] != 0;
    for (int k = 0; k < 3; ++k) {
        ExportVertex& record = records[cornerRecord(first, k)];
        const DWORD vertex = f.v[k];
        if (normals) {
            record.smoothingGroup = f.getSmGroup();
            static const RVertex kNoNormals;
            const RVertex* rv = mesh.getRVertPtr(int(vertex));
            // A reference, not a copy: the vertex's list of normals would be copied for every corner.
            const osg::Vec3d n = getVertexNormal(mesh, face, rv ? *rv : kNoNormals);
            record.setNormal(float(n.x()), float(n.y()), float(n.z()));
        }
        if (made.skin)
            readSkin(context.bones, node, made.skinModifier, vertex, made.skin, record.boneIndices,
                     record.boneWeights);
        record.texCoords.resize(channels.size());
        for (std::uint32_t set = 0; set < channels.size(); ++set)
            record.texCoords[set] = cornerTexCoord(mesh, face, k, channels[set], set, material);
    }
}

// Tangent frames of one normal-map set into the given arrays. Every array must be there: an empty one is the
// checked containers' error, as for any other read of it.
void tangentFrames(MeshCreator& creator, const kx::vector<float>& texCoords, const ExportIndices& indices,
                   std::uint32_t positionStride, kx::vector<float>& tangents, kx::vector<float>& binormals) {
    binormals.front();
    tangents.front();
    indices.front();
    texCoords.front();
    creator.normals().front();
    creator.positions().front();
    const std::size_t count = creator.getVertexCount();
    if (positionStride < 3 || creator.positions().size() < positionStride * count ||
        creator.normals().size() != 3 * count || texCoords.size() != 2 * count || tangents.size() != 3 * count ||
        binormals.size() != 3 * count)
        throw kx::ExtException("Broken tangent array.", __FILE__, __LINE__);
    computeTangentFrames(creator.getVertexCount(), positionStride, std::uint32_t(indices.size() / 3),
                         creator.positions().data(), creator.normals().data(), texCoords.data(), indices.data(),
                         tangents.data(), binormals.data());
}

void bindTransform(const model::Ref<model::Node>& parent, INode* node, TimeValue t,
                   const std::string& name, const NewNode& made) {
    const osg::Matrixd offset = utils::getObjectOffsetMatrix(node, t);
    if (!made.skin) {
        made.mesh->setControlNode(0, parent);
        made.mesh->applyTransform(0, offset);
        return;
    }
    if (name.size() >= kMaxBoneNameLength)
        logExportError("Node '%s' has tool long name for bone (%d vs. %d)! \tFile: %s:%d.", name.c_str(),
                       int(name.size()), int(kMaxBoneNameLength), __FILE__, __LINE__);
    auto bone = model::ClassRegistry::instance().create<model::Bone>(offset);
    bone->setName(name.c_str());
    parent->insert(model::Ref<model::Node>(bone.get()), nullptr);
    const osg::Matrixd world = utils::toMatrixd(node->GetObjectTM(t)) * UserSettings::instance().getBaseTransform();
    bone->setInverseBindMatrix(osg::Matrixd::inverse(world));
    made.skin->setControlNode(0, model::Ref<model::Node>(bone.get()));
    made.skin->applyTransform(0, world);
}

}  // namespace

void exportRenderNode(GeometryExport& context, model::Ref<model::Node> parent, INode* node, Mtl* material,
                      std::uint32_t subCount, std::uint32_t subIndex, Mesh& mesh, const NodeParams& params,
                      TimeValue t, SmoothingLists& smoothingLists, RenderNodeList& renderNodes,
                      const SkinBox& skinBox) {
    const std::string name = utf8Name(node);
    try {
        mesh.buildRenderNormals();
        const NewNode made = createNode(context, node, skinBox);
        CornerOrder order;
        utils::getFaceCornerOrder(node, t, order.a, order.b, order.c);
        const char* nodeClass = made.skin ? model::SkinNode::kClassName : model::RenderNode::kClassName;
        const model::MaterialPtr given = context.materials.getMaterial(material, 0, nodeClass, node);
        kx::Ptr<model::PropertiesSet> nodeMaterial(dynamic_cast<model::PropertiesSet*>(given.get()));
        if (!nodeMaterial)
            return;
        kx::vector<std::uint32_t> channels;
        context.materials.getTextureChannels(given.get(), channels);

        std::size_t taken = 0;
        for (int f = 0; f < mesh.getNumFaces(); ++f)
            taken += mesh.faces[f].getMatID() % subCount == subIndex ? 1 : 0;
        ExportVertices records;
        ExportIndices indices;
        records.reserve(3 * taken);
        indices.reserve(3 * taken);
        DistinctCorners distinct(records);
        ExportVertices face;
        ExportIndices faceIndices;
        for (int f = 0; f < mesh.getNumFaces(); ++f) {
            if (mesh.faces[f].getMatID() % subCount != subIndex)
                continue;
            face.clear();
            faceIndices.clear();
            appendFaceCorners(mesh, f, order, face, faceIndices);
            fillCorners(context, node, made, mesh, f, *nodeMaterial, channels, face, 0);
            std::uint32_t kept[3];
            for (std::uint32_t r = 0; r < 3; ++r)
                kept[r] = distinct.add(std::move(face[r]));
            for (std::uint32_t index : faceIndices)
                indices.push_back(kept[index]);
        }
        if (made.skin) {
            nodeMaterial = kx::Ptr<model::PropertiesSet>(new model::PropertiesSet(*nodeMaterial));
            nodeMaterial->vertexFormat[model::Color1] = 4;
        }
        if (records.empty())
            return;

        weldExportVertices(records, indices);
        const model::VertexFormat& format = nodeMaterial->vertexFormat;
        NormalSmoother::Bits smoothing;
        if (format[model::Normal0] != 0 && params.smooth) {
            smoothing.reserve(records.size());
            for (const ExportVertex& record : records)
                smoothing.push_back(record.smoothingGroup);
        }
        MeshCreator creator(format, std::uint32_t(records.size()));
        for (std::uint32_t v = 0; v < records.size(); ++v)
            creator.setVertex(v, records[v]);
        const auto& slots = nodeMaterial->textureChannels;
        if (format[model::Tangent0] != 0 || format[model::Binormal0] != 0)
            tangentFrames(creator, creator.textures(slots[1]), indices, format[model::Position0], creator.tangents(),
                          creator.binormals());
        if (format[model::Tangent1] != 0 || format[model::Binormal1] != 0)
            tangentFrames(creator, creator.textures(slots[10]), indices, format[model::Position0],
                          creator.damageTangents(), creator.damageBinormals());
        kx::vector<float> floats;
        creator.fillVertexBuffer(floats);
        ExportVertices().swap(records);

        made.mesh->setMaterial(model::MaterialPtr(nodeMaterial.get()));
        const std::uint32_t vertexSize = format.getVertexSize();
        made.mesh->setGeometry(model::Vertices(floats, vertexSize ? floats.size() / vertexSize : 0, format),
                               model::Indices(model::PrimitiveKind::Triangles, std::move(indices)));
        bindTransform(parent, node, t, name, made);
        made.mesh->setName(name.c_str());
        if (model::findProperty(params.properties, "__VERSION__"))
            throw kx::ExtException("__VERSION__ property is official property, don't use it.", __FILE__, __LINE__);
        made.mesh->getProperties() = params.properties;
        made.mesh->setDamageArgument(0, std::uint32_t(params.damageArgument));
        smoothingLists.push_back(std::move(smoothing));
        renderNodes.push_back(model::Ref<model::BaseRenderNode>(made.mesh.get()));
    } catch (const Exception& e) {
        logExportError("%s Node: %s.\tFile: %s:%d.", e.what(), name.c_str(), __FILE__, __LINE__);
    } catch (const std::out_of_range& e) {
        logExportError("%s Node: %s.\tFile: %s:%d.", e.what(), name.c_str(), __FILE__, __LINE__);
    }
}
