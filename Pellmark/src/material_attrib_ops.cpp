/*
 * Maps library names, including three shadow variants, onto an attribute's description, and finds,
 * creates, removes or copies material attributes in a host object's custom-attribute container,
 * matching them by class id before casting.
 */
#include "material_attrib_ops.h"

#include "host/cust_attrib.h"
#include "materials_list.h"

namespace {

bool isMaterialAttrib(CustAttrib* attrib) { return attrib && attrib->ClassID() == MATERIAL_ATTRIB_CLASS_ID; }

}  // namespace

bool setMaterialByName(MaterialAttrib* attrib, const std::string& name) {
    int shadowFlags = -1;  // -1 keeps the library's flags
    std::string libraryName = name;
    if (name == "building_no_shadow" || name == "default_no_shadow") {
        libraryName = name == "building_no_shadow" ? "building" : "default";
        shadowFlags = 0;
    } else if (name == "only_shadow") {
        libraryName = "default";
        shadowFlags = 1;
    }
    const MaterialDesc* found = findMaterial(libraryName);
    if (!found)
        return false;
    // Assigning through the base class copies only the library fields, so userUniforms in
    // MaterialDescExt survives; e.g. "only_shadow" copies "default" and then sets both shadow
    // flags to 1.
    static_cast<MaterialDesc&>(attrib->desc) = *found;
    if (shadowFlags >= 0) {
        attrib->desc.shadowCaster = static_cast<std::uint8_t>(shadowFlags);
        attrib->desc.onlyShadowCaster = static_cast<std::uint8_t>(shadowFlags);
    }
    return true;
}

MaterialAttrib* getMaterialAttrib(Animatable* object) {
    ICustAttribContainer* container = object ? object->GetCustAttribContainer() : nullptr;
    if (!container)
        return nullptr;
    // Scans in container order, so with several attributes the lowest index wins.
    for (int i = 0; i < container->GetNumCustAttribs(); ++i)
        if (CustAttrib* attrib = container->GetCustAttrib(i); isMaterialAttrib(attrib))
            return static_cast<MaterialAttrib*>(attrib);
    return nullptr;
}

bool hasMaterialAttrib(Animatable* object) { return getMaterialAttrib(object) != nullptr; }

MaterialAttrib* getOrCreateMaterialAttrib(Animatable* object) {
    if (!object)
        return nullptr;
    if (MaterialAttrib* existing = getMaterialAttrib(object))
        return existing;
    // Made before the lookup below, since an object may have no container yet.
    object->AllocCustAttribContainer();
    auto* attrib = new MaterialAttrib;
    // If the library has no "default", the new attribute keeps the description's built-in
    // defaults.
    setMaterialByName(attrib, "default");
    object->GetCustAttribContainer()->AppendCustAttrib(attrib);
    return attrib;
}

void removeMaterialAttrib(Animatable* object) {
    ICustAttribContainer* container = object ? object->GetCustAttribContainer() : nullptr;
    if (!container)
        return;
    // The index advances only when nothing was removed, because a removal shifts later attributes
    // down into slot i.
    for (int i = 0; i < container->GetNumCustAttribs();) {
        if (isMaterialAttrib(container->GetCustAttrib(i)))
            container->RemoveCustAttrib(i);
        else
            ++i;
    }
}

void copyMaterialSetting(const MaterialAttrib& from, Animatable* target) {
    MaterialAttrib* to = getOrCreateMaterialAttrib(target);
    // Assigns the whole MaterialDescExt, user uniforms included.
    if (to && to != &from)
        to->desc = from.desc;
}
