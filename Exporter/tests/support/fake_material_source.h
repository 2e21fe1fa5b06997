// A stand-in for the material keeper: one shared material per host material (named after it), every request
// recorded, and no material for a null host material or one named "none".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kx/utf8.h"
#include "lights/material_source.h"

struct FakeMaterialSource {
    struct Request {
        std::uint32_t objectKind;
        std::string nodeClassName;
    };

    MaterialSource source() {
        return [this](Mtl* material, std::uint32_t objectKind, const char* nodeClassName,
                      INode*) -> model::MaterialPtr {
            requests.push_back({objectKind, nodeClassName});
            if (!material)
                return {};
            const std::string name = wide_to_utf8(material->GetName().c_str());
            if (name == "none")
                return {};
            model::MaterialPtr& cached = materials[material];
            if (!cached) {
                auto* made = new model::PropertiesSet();
                made->setName(name.c_str());
                made->setMaterialName("sprite");
                cached = model::MaterialPtr(made);
            }
            return cached;
        };
    }
    model::PropertiesSet& of(Mtl* material) { return static_cast<model::PropertiesSet&>(*materials.at(material)); }

    std::map<Mtl*, model::MaterialPtr> materials;
    std::vector<Request> requests;
};
