// MtlKeeper: the exporter's material keeper. Converts host materials into model materials, converting each host
// material once per export once a conversion succeeds, and hands every user of equal materials one shared object.
// Also answers, per model material it made, the host mapping channel behind each texture-coordinate set.
// Host user-interface thread only; clear() at the start and end of every export.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "host/node.h"
#include "kx/containers.h"
#include "material.h"
#include "materials/material_conversion.h"

class MtlKeeper {
public:
    // Empty for no material, a Multi/Sub-Object material, a class it does not convert and a failed conversion
    // (whose reasons go to the export error list each time it is tried). The object kind (0 mesh, 1 spline,
    // 2 line) and the model node class name are checked against the material's attribute only until a
    // conversion of that host material succeeds. Exceptions of the uniform parser and handlers pass through.
    model::MaterialPtr getMaterial(Mtl* material, std::uint32_t objectKind, const char* nodeClassName, INode* node);
    // Clears out, then copies the channel list of a material this keeper made; stays empty for any other.
    void getTextureChannels(const model::BaseMaterial* material, kx::vector<std::uint32_t>& out) const;
    void clear();

private:
    // Distinct materials in the order first made, so the shared one never depends on addresses.
    kx::vector<MaterialConversion> converted_;
    // Host material to its entry in converted_.
    std::unordered_map<Mtl*, std::size_t> materialCache_;
};
