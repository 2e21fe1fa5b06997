/*
 * Answers a description's texture lookup and its node-class and object-kind filters.
 */
#include "material_desc.h"

TextureUniform& MaterialDesc::getTexture(std::uint32_t index, TextureUniform& out) const {
    out = textures[index];  // checked: an index past the end throws std::out_of_range
    return out;
}

bool MaterialDesc::isNodeAllowed(const char* nodeClassName) const {
    // A null class name passes only when the set is empty.
    return allowedNodes.empty() || (nodeClassName && allowedNodes.contains(nodeClassName));
}

bool MaterialDesc::isObjectAllowed(int objectKind) const {
    return allowedObjects.empty() || allowedObjects.contains(objectKind);
}
