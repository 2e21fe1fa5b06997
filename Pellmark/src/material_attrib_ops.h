// Choosing a library material for an attribute, and the attributes of a host object's custom-attribute container
// (recognised by MATERIAL_ATTRIB_CLASS_ID). Null objects are allowed everywhere. Host user-interface thread only.
#pragma once

#include <string>

#include "material_attrib.h"

// Copies the library description of `name` into the attribute's description (its user uniforms stay). The
// variants "building_no_shadow" and "default_no_shadow" take "building" and "default" with both shadow flags
// off, "only_shadow" takes "default" with both on. False, changing nothing, when the library lacks it.
bool setMaterialByName(MaterialAttrib* attrib, const std::string& name);

// The object's first attribute; otherwise a new one set to "default", appended to its container (made when
// missing).
MaterialAttrib* getOrCreateMaterialAttrib(Animatable* object);
// The first attribute, or null.
MaterialAttrib* getMaterialAttrib(Animatable* object);
bool hasMaterialAttrib(Animatable* object);
// Deletes every attribute of this class from the object's container.
void removeMaterialAttrib(Animatable* object);
// Gives `target` an attribute (when it has none) and copies `from`'s description and user uniforms into it;
// nothing when that attribute is `from` itself.
void copyMaterialSetting(const MaterialAttrib& from, Animatable* target);
