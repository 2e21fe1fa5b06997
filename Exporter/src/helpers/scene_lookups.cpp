/*
 * Walks host scene structures to find a node's Skin modifier, a material's custom attribute, or a
 * sub-animatable by display name or by a path of names.
 */
#include "helpers/scene_lookups.h"

namespace utils {

Modifier* findSkinModifier(INode* node) {
    // Stops at the first object that is not a derived object, or at null; the node itself must not
    // be null.
    for (Object* o = node->GetObjectRef(); o && o->SuperClassID() == DERIVED_OBJECT_CLASS_ID;) {
        auto* derived = static_cast<IDerivedObject*>(o);
        for (int i = 0; i < derived->NumModifiers(); ++i) {
            Modifier* modifier = derived->GetModifier(i);
            if (modifier && modifier->ClassID() == SKIN_MODIFIER_CLASS_ID)
                return modifier;
        }
        // Each derived object's modifiers are searched before going down to the object it wraps.
        o = derived->GetObjRef();
    }
    return nullptr;
}

CustAttrib* findMaterialAttrib(Mtl* material) {
    ICustAttribContainer* container = material ? material->GetCustAttribContainer() : nullptr;
    if (!container)
        return nullptr;
    for (int i = 0; i < container->GetNumCustAttribs(); ++i) {
        CustAttrib* attrib = container->GetCustAttrib(i);
        if (attrib && attrib->ClassID() == MATERIAL_ATTRIB_CLASS_ID)
            return attrib;
    }
    return nullptr;
}

Animatable* findSubAnim(Animatable* animatable, const MCHAR* name) {
    // The animatable must not be null here; findSubAnimByPath checks before each step.
    for (int i = 0; i < animatable->NumSubs(); ++i) {
        if (animatable->SubAnimName(i, true) == name)
            return animatable->SubAnim(i);
    }
    return nullptr;
}

Animatable* findSubAnimByPath(Animatable* animatable, std::initializer_list<const MCHAR*> names) {
    for (const MCHAR* name : names) {
        if (!animatable)
            return nullptr;
        animatable = findSubAnim(animatable, name);
    }
    return animatable;
}

}  // namespace utils
