// What the geometry exports of one export share: the model being built, the normal smoother that collects its
// render nodes, the scene's bone registry and the source of model materials. The exporter object owns them all;
// the exports borrow them.
#pragma once

#include <cstdint>

#include "host/mtl.h"
#include "host/node.h"
#include "kx/containers.h"
#include "material.h"
#include "meshes/normal_smoother.h"
#include "nodes/root_node.h"
#include "scene/bones_registry.h"

// The model materials of host materials, as the material keeper gives them.
class MeshMaterials {
public:
    virtual ~MeshMaterials() = default;
    // Empty for no material. objectKind 0 is a mesh; nodeClass is the registered class of the carrying node.
    virtual model::MaterialPtr getMaterial(Mtl* material, std::uint32_t objectKind, const char* nodeClass,
                                           INode* node) = 0;
    // Entry k: the host map channel that feeds texture-coordinate set k; empty for a material made elsewhere.
    virtual void getTextureChannels(const model::BaseMaterial* material, kx::vector<std::uint32_t>& out) = 0;
};

struct GeometryExport {
    model::RootNode& root;
    NormalSmoother& smoother;
    BonesRegistry& bones;
    MeshMaterials& materials;
};
