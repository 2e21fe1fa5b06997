/*
 * Builds one render node from the faces of a host mesh that belong to one sub-material. createNode
 * picks a plain or skin node, then CornerGathering turns each face's corners into records; corners
 * with equal sources share one record through CornerCache. The records are welded, laid out by
 * MeshCreator in the material's vertex format, given tangent frames where the format asks for
 * them, and the node is bound under `parent` by bindTransform. The node and its smoothing words
 * are appended only once every step that can throw has passed.
 */
#include "meshes/render_node_export.h"

#include <algorithm>
#include <stdexcept>

#include "class_registry.h"
#include "errors/export_errors.h"
#include "helpers/matrices.h"
#include "helpers/scene_lookups.h"
#include "kx/exception.h"
#include "materials/texture_slots.h"
#include "meshes/corner_cache.h"
#include "meshes/export_vertex_weld.h"
#include "meshes/face_corners.h"
#include "meshes/mesh_creator.h"
#include "meshes/mesh_nodes.h"
#include "meshes/skin_reader.h"
#include "meshes/tangent_frames.h"
#include "meshes/vertex_normal.h"
#include "settings/user_settings.h"

namespace {

// A name of this length or longer is only logged: the bone is still created and named with it.
constexpr std::size_t kMaxBoneNameLength = 32;

// A new model node: a skin node bound to the skin's bones when the host node has a Skin modifier.
struct NewNode {
    // The node being built; for a skin it is the same object that `skin` points to, and this
    // reference keeps it alive.
    model::Ref<model::BaseMeshRenderNode> mesh;
    model::SkinNode* skin = nullptr;
    // Null when the host node has no Skin modifier; `skin` is then null too.
    Modifier* skinModifier = nullptr;
};

// Throws when the Skin modifier gives no interface, or when it lists more than kMaxSkinBones
// bones: 256 pass, 257 throw.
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

// Where a texture set's coordinates come from: its map channel (null when the mesh gives none) and the texture
// matrix of the slots that read the set (null when none does).
struct TextureSet {
    const MeshMap* map = nullptr;
    const float* matrix = nullptr;
};

// A set is a position in `channels`. A channel at or beyond the mesh's map count, or a map with no
// texture vertices or faces, leaves `map` null, so every corner reads (0, 0) in that set.
kx::vector<TextureSet> textureSets(const Mesh& mesh, const model::PropertiesSet& material,
                                   const kx::vector<std::uint32_t>& channels) {
    kx::vector<TextureSet> sets(channels.size());
    for (std::uint32_t set = 0; set < channels.size(); ++set) {
        if (channels[set] < std::uint32_t(mesh.getNumMaps())) {
            const MeshMap& map = mesh.Map(int(channels[set]));
            if (!map.tv.empty() && !map.tf.empty())
                sets[set].map = &map;
        }
        // The textures that share a set share its matrix, so the first one's serves.
        const int slot = textureSlotOfChannel(material.textureChannels.indexOf(set));
        // A negative slot means no slot reads the set, so its coordinates are used without a
        // matrix.
        if (slot >= 0)
            sets[set].matrix = material.getTexture(std::uint32_t(slot)).matrix;
    }
    return sets;
}

// The texture vertex a corner takes in a set, or kNoTextureVertex where the set gives it none.
constexpr std::uint32_t kNoTextureVertex = 0xFFFFFFFFu;

// For example, a face index past the map's face list, or a texture vertex index at or beyond its
// vertex count, gives kNoTextureVertex rather than a read out of range.
std::uint32_t cornerTextureVertex(const TextureSet& set, int face, int corner) {
    if (!set.map || std::size_t(face) >= set.map->tf.size())
        return kNoTextureVertex;
    const DWORD tvert = set.map->tf[face].t[corner];
    return tvert < set.map->tv.size() ? std::uint32_t(tvert) : kNoTextureVertex;
}

// (u, v) of a texture vertex through the set's texture matrix, v flipped; (0, 0) for none.
osg::Vec2f cornerTexCoord(const TextureSet& set, std::uint32_t textureVertex) {
    if (textureVertex == kNoTextureVertex)
        return {0.0f, 0.0f};
    const UVVert& uv = set.map->tv[textureVertex];
    float u = uv.x, v = uv.y;
    // Uses the first two rows of a 4x4 matrix stored column by column, applied to (u, v, 0, 1).
    // With m[0] = 2, m[5] = 1, m[12] = 0.5 and the others 0, (0.25, 0.25) becomes (1.0, 0.25) and
    // is returned as (1.0, 0.75).
    if (const float* m = set.matrix) {
        const float tu = u * m[0] + v * m[4] + m[12];
        const float tv = u * m[1] + v * m[5] + m[13];
        u = tu, v = tv;
    }
    return {u, 1.0f - v};
}

// Gathers the corners of a mesh's faces into records, one per set of bit-equal corners, and their indices.
class CornerGathering {
public:
    // Each corner's texture-vertex list is sized once here, so cornerSources refills it for every
    // face without allocating.
    CornerGathering(GeometryExport& context, INode* node, const NewNode& made, Mesh& mesh,
                    const model::PropertiesSet& material, const kx::vector<std::uint32_t>& channels,
                    const MaterialFaces& faces, ExportVertices& records)
        : context_(context), node_(node), made_(made), mesh_(mesh), sets_(textureSets(mesh, material, channels)),
          normals_(material.vertexFormat[model::Normal0] != 0),
          records_(records), cache_(mesh, faces, channels.size(), records) {
        for (auto& corner : textureVertices_)
            corner.assign(channels.size(), kNoTextureVertex);
    }

    // Appends the face's three indices, wound as `order` says.
    void addFace(int face, const CornerOrder& order, ExportIndices& indices) {
        const Face& f = mesh_.faces[face];
        std::uint32_t kept[3];
        CornerSources sources[3];
        bool shared[3];
        // Without a render normal an exported corner is never looked up, so it gets a record of
        // its own on each visit; the weld may merge such records later.
        for (int k = 0; k < 3; ++k) {
            sources[k] = cornerSources(face, k);
            shared[k] = !normals_ || sources[k].normal;
            kept[k] = shared[k] ? cache_.find(sources[k]) : CornerCache::kUnknown;
        }
        // Records are kept in the order of corners 2, 1, 0, and built only for the corners not seen before (most
        // corners of a mesh were), in place: a record is large and a mesh has millions.
        for (int k = 2; k >= 0; --k) {
            if (kept[k] != CornerCache::kUnknown)
                continue;
            buildCorner(face, k, f.v[k], records_.emplace_back());
            kept[k] = cache_.keepLast(sources[k], shared[k]);
        }
        // Records are built in corner order 2, 1, 0 whatever the winding; only the indices follow
        // `order`.
        indices.push_back(kept[order.a]);
        indices.push_back(kept[order.b]);
        indices.push_back(kept[order.c]);
    }

private:
    // `textureVertices` points into textureVertices_[k], which the next call for the same k
    // overwrites, so the sources are valid only while addFace handles this face.
    CornerSources cornerSources(int face, int k) {
        const Face& f = mesh_.faces[face];
        CornerSources sources;
        sources.vertex = f.v[k];
        if (normals_) {
            const RVertex* rv = mesh_.getRVertPtr(int(f.v[k]));
            // A vertex without a render vertex is read through kNoNormals.
            sources.normal = findRenderNormal(mesh_, face, rv ? *rv : kNoNormals);
            sources.smoothingGroup = f.getSmGroup();
        }
        kx::vector<std::uint32_t>& textureVertices = textureVertices_[k];
        for (std::size_t set = 0; set < sets_.size(); ++set)
            textureVertices[set] = cornerTextureVertex(sets_[set], face, k);
        sources.textureVertices = textureVertices.data();
        return sources;
    }

    // Fills the zero record.
    void buildCorner(int face, int k, DWORD vertex, ExportVertex& record) {
        const Point3& p = mesh_.verts[vertex];
        record.position.set(p.x, p.y, p.z);
        if (normals_) {
            record.smoothingGroup = mesh_.faces[face].getSmGroup();
            const RVertex* rv = mesh_.getRVertPtr(int(vertex));
            // A reference, not a copy: the vertex's list of normals would be copied for every corner.
            const osg::Vec3d n = getVertexNormal(mesh_, face, rv ? *rv : kNoNormals);
            record.setNormal(float(n.x()), float(n.y()), float(n.z()));
        }
        if (made_.skin)
            readSkin(context_.bones, node_, made_.skinModifier, vertex, made_.skin, record.boneIndices,
                     record.boneWeights);
        record.texCoords.resize(sets_.size());
        for (std::size_t set = 0; set < sets_.size(); ++set)
            record.texCoords[set] = cornerTexCoord(sets_[set], textureVertices_[k][set]);
    }

    // An empty render vertex, passed where the mesh has none for a vertex.
    static inline const RVertex kNoNormals{};

    GeometryExport& context_;
    INode* node_;
    const NewNode& made_;
    Mesh& mesh_;
    const kx::vector<TextureSet> sets_;
    const bool normals_;
    ExportVertices& records_;
    // The indices it returns are positions in records_.
    CornerCache cache_;
    // Per corner of the face at hand.
    kx::vector<std::uint32_t> textureVertices_[3];
};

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
    // For example, 100 vertices with a stride of 3 need at least 300 position floats and exactly
    // 300 normal, 200 texture, 300 tangent and 300 binormal floats; any other size throws.
    const std::size_t count = creator.getVertexCount();
    if (positionStride < 3 || creator.positions().size() < positionStride * count ||
        creator.normals().size() != 3 * count || texCoords.size() != 2 * count || tangents.size() != 3 * count ||
        binormals.size() != 3 * count)
        throw kx::ExtException("Broken tangent array.", __FILE__, __LINE__);
    // The triangle count is the index count divided by 3.
    computeTangentFrames(creator.getVertexCount(), positionStride, std::uint32_t(indices.size() / 3),
                         creator.positions().data(), creator.normals().data(), texCoords.data(), indices.data(),
                         tangents.data(), binormals.data());
}

// A plain node takes `parent` as control node 0, with the object offset applied. A skin gets a new
// bone under `parent` that carries the offset; the skin is controlled by that bone with the world
// matrix, and the bone's inverse bind matrix undoes that matrix.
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
        // Done before any corner is read, since the gathering reads render vertices and their
        // normals.
        mesh.buildRenderNormals();
        const NewNode made = createNode(context, node, skinBox);
        CornerOrder order;
        utils::getFaceCornerOrder(node, t, order.a, order.b, order.c);
        const char* nodeClass = made.skin ? model::SkinNode::kClassName : model::RenderNode::kClassName;
        const model::MaterialPtr given = context.materials.getMaterial(material, 0, nodeClass, node);
        // A material that is not a PropertiesSet ends the export of this node, with nothing
        // appended and no error logged.
        kx::Ptr<model::PropertiesSet> nodeMaterial(dynamic_cast<model::PropertiesSet*>(given.get()));
        if (!nodeMaterial)
            return;
        kx::vector<std::uint32_t> channels;
        context.materials.getTextureChannels(given.get(), channels);

        // Walked twice rather than listed: a list of a large mesh's faces is fresh memory, which costs more.
        const MaterialFaces faces{subCount, subIndex};
        // The count only reserves room: three records and three indices per face of this
        // sub-material.
        const std::size_t faceCount = std::size_t(std::count_if(mesh.faces.begin(), mesh.faces.end(),
                                                                [&](const Face& f) { return faces.has(f); }));
        ExportVertices records;
        ExportIndices indices;
        records.reserve(3 * faceCount);
        indices.reserve(3 * faceCount);
        {
            // Its lookups are freed before the weld, which may then reuse their memory.
            CornerGathering gathering(context, node, made, mesh, *nodeMaterial, channels, faces, records);
            for (int f = 0; f < mesh.getNumFaces(); ++f)
                if (faces.has(mesh.faces[f]))
                    gathering.addFace(f, order, indices);
        }
        // The material is copied before its format changes, so the material that getMaterial
        // returned stays as it was; gathering has already run on the original format.
        if (made.skin) {
            nodeMaterial = kx::Ptr<model::PropertiesSet>(new model::PropertiesSet(*nodeMaterial));
            nodeMaterial->vertexFormat[model::Color1] = 4;
        }
        // A sub-material with no faces here appends nothing.
        if (records.empty())
            return;

        weldExportVertices(records, indices);
        const model::VertexFormat& format = nodeMaterial->vertexFormat;
        NormalSmoother::Bits smoothing;
        // Left empty when the format has no normals or smoothing is off; it is still appended
        // below, so the two lists stay the same length.
        if (format[model::Normal0] != 0 && params.smooth) {
            smoothing.reserve(records.size());
            for (const ExportVertex& record : records)
                smoothing.push_back(record.smoothingGroup);
        }
        MeshCreator creator(format, std::uint32_t(records.size()));
        for (std::uint32_t v = 0; v < records.size(); ++v)
            creator.setVertex(v, records[v]);
        const auto& slots = nodeMaterial->textureChannels;
        // The first tangent frames use the texture coordinates of the set that slot 1 reads; the
        // damage frames use those of slot 10's set.
        if (format[model::Tangent0] != 0 || format[model::Binormal0] != 0)
            tangentFrames(creator, creator.textures(slots[1]), indices, format[model::Position0], creator.tangents(),
                          creator.binormals());
        if (format[model::Tangent1] != 0 || format[model::Binormal1] != 0)
            tangentFrames(creator, creator.textures(slots[10]), indices, format[model::Position0],
                          creator.damageTangents(), creator.damageBinormals());
        model::Vertices vertices = creator.takeVertices();
        // Swapping with an empty vector frees the records' memory before the node takes the
        // geometry.
        ExportVertices().swap(records);

        made.mesh->setMaterial(model::MaterialPtr(nodeMaterial.get()));
        made.mesh->setGeometry(std::move(vertices), model::Indices(model::PrimitiveKind::Triangles, std::move(indices)));
        bindTransform(parent, node, t, name, made);
        made.mesh->setName(name.c_str());
        // Throwing here, after the geometry and transform are set, still appends nothing, because
        // both pushes come below.
        if (model::findProperty(params.properties, "__VERSION__"))
            throw kx::ExtException("__VERSION__ property is official property, don't use it.", __FILE__, __LINE__);
        made.mesh->getProperties() = params.properties;
        made.mesh->setDamageArgument(0, std::uint32_t(params.damageArgument));
        // The two pushes come last and together, after every step that can throw.
        smoothingLists.push_back(std::move(smoothing));
        renderNodes.push_back(model::Ref<model::BaseRenderNode>(made.mesh.get()));
    } catch (const Exception& e) {
        logExportError("%s Node: %s.\tFile: %s:%d.", e.what(), name.c_str(), __FILE__, __LINE__);
    } catch (const std::out_of_range& e) {
        logExportError("%s Node: %s.\tFile: %s:%d.", e.what(), name.c_str(), __FILE__, __LINE__);
    }
}
