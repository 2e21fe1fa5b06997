#include "utils/material_unification.h"

#include <absl/container/flat_hash_map.h>

#include <functional>
#include <string>

#include "kx/exception.h"

namespace model {

namespace {

// Equal materials give equal keys: only fields that equals compares exactly go in.
std::size_t contentKey(const PropertiesSet& m) {
    std::size_t h = std::hash<std::string>()(m.name);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(m.blending);
    mix(std::hash<std::string>()(m.materialName));
    mix(m.uniforms.size());
    for (const Texture& texture : m.textures)
        mix(std::hash<std::string>()(texture.name));
    return h;
}

struct KeptMaterial {
    PropertiesSet* material;
    std::size_t firstUse;
    std::size_t lastUse;
};

}  // namespace

void unifyEqualMaterials(RootNode* root) {
    auto& nodes = root->renderNodes;
    // The kept materials by content key, each bucket in the order the materials were kept. A material seen
    // before resolves as it did the first time, since the kept list only grows.
    absl::flat_hash_map<std::size_t, kx::vector<std::size_t>> buckets;
    kx::vector<KeptMaterial> kept;
    absl::flat_hash_map<const BaseMaterial*, std::size_t> resolved;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        BaseRenderNode& node = *nodes[i];
        auto* material = dynamic_cast<PropertiesSet*>(node.material.get());
        if (!material)
            continue;
        auto known = resolved.find(material);
        std::size_t k;
        if (known != resolved.end()) {
            k = known->second;
        } else {
            kx::vector<std::size_t>& bucket = buckets[contentKey(*material)];
            std::size_t b = 0;
            while (b < bucket.size() && kept[bucket[b]].material != material &&
                   !kept[bucket[b]].material->equals(*material))
                ++b;
            if (b == bucket.size()) {
                kept.push_back({material, i, i});
                bucket.push_back(kept.size() - 1);
            }
            k = bucket[b];
            resolved.emplace(material, k);
        }
        kept[k].lastUse = i;
        if (kept[k].material != material)
            node.setMaterial(MaterialPtr(kept[k].material));
    }

    // No two distinct materials in use may still be equal, in the direction in which nodes meet them.
    for (const auto& entry : buckets) {
        const kx::vector<std::size_t>& bucket = entry.second;
        for (std::size_t a : bucket) {
            for (std::size_t b : bucket) {
                if (a != b && kept[a].firstUse < kept[b].lastUse && kept[a].material->equals(*kept[b].material))
                    throw kx::ExtException("There is still equal properties sets.", "", -1);
            }
        }
    }
    root->collectMaterials();
}

}  // namespace model
