/*
 * Implements the walk over the scene's materials and the two button actions built on it.
 */
#include "scene_material_walk.h"

#include "host/interface.h"
#include "material_attrib_ops.h"

void forEachSceneMaterial(const std::function<void(MtlBase*)>& visit) {
    MtlBaseLib* materials = GetCOREInterface()->GetSceneMtls();
    for (int i = 0; i < materials->Count(); ++i) {
        MtlBase* entry = (*materials)[i];
        if (!entry)
            continue;
        // Any entry that is not both a material and a Multi/Sub-Object is visited as itself.
        if (entry->SuperClassID() != MATERIAL_CLASS_ID || entry->ClassID() != MULTI_CLASS_ID) {
            visit(entry);
            continue;
        }
        const Mtl* multi = static_cast<Mtl*>(entry);
        // Sub-materials are visited as they are, even when one of them is itself a
        // Multi/Sub-Object.
        for (int sub = 0; sub < multi->NumSubMtls(); ++sub)
            if (Mtl* material = multi->GetSubMtl(sub))
                visit(material);
    }
}

void makeCool() {
    forEachSceneMaterial([](MtlBase* material) { getOrCreateMaterialAttrib(material); });
}

void noGood() {
    forEachSceneMaterial([](MtlBase* material) { removeMaterialAttrib(material); });
}
