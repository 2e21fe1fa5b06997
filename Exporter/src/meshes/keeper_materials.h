// The material keeper as the source of the geometry exports' materials.
#pragma once

#include "materials/mtl_keeper.h"
#include "meshes/geometry_export.h"

// Forwards both queries to the keeper unchanged and adds no caching or checks of its own.
class KeeperMaterials final : public MeshMaterials {
public:
    explicit KeeperMaterials(MtlKeeper& keeper) : keeper_(keeper) {}

    model::MaterialPtr getMaterial(Mtl* material, std::uint32_t objectKind, const char* nodeClass,
                                   INode* node) override {
        return keeper_.getMaterial(material, objectKind, nodeClass, node);
    }
    void getTextureChannels(const model::BaseMaterial* material, kx::vector<std::uint32_t>& out) override {
        keeper_.getTextureChannels(material, out);
    }

private:
    // Borrowed, not owned: the keeper must outlive this object.
    MtlKeeper& keeper_;
};
