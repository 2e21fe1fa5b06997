/*
 * Builds a model material from a host material's attribute. It checks that the attribute allows
 * the node class and the object kind. It then copies shadow, culling, depth bias, decal and shader
 * settings from the attribute's description. setupTextures fills the texture slots and the
 * coordinate sets; from those the tangent formats are added and, last, the uniforms are assembled.
 * The texture uniform text passes from the texture step to the uniform step.
 */
#include "materials/attrib_material.h"

#include <string>

#include "errors/export_errors.h"
#include "kx/utf8.h"
#include "materials/attrib_textures.h"
#include "materials/attrib_uniforms.h"
#include "materials/standard_material.h"
#include "materials/texture_slots.h"
#include "pellmark/IMaterialAttrib.h"

namespace {

// A null pointer becomes an empty string instead of constructing a std::string from null.
std::string textOf(const char* text) { return text ? text : ""; }

}  // namespace

// Declared here rather than through helpers/scene_lookups.h, which defines the attribute's class id a second time.
namespace utils {
CustAttrib* findMaterialAttrib(Mtl* material);
}

MaterialConversion createAttribMaterial(Mtl* host, std::uint32_t objectKind, const char* nodeClassName,
                                        INode* node) {
    // The node may be null, in which case messages show an empty node name.
    const std::string nodeName = node ? wide_to_utf8(node->GetName()) : std::string();
    const std::string materialName = wide_to_utf8(host->GetName().c_str());

    // The class id found it, so it is the attribute.
    auto* attrib = static_cast<IMaterialAttrib*>(utils::findMaterialAttrib(host));
    if (!attrib)
        return {};
    // The node class is checked before the object kind, so a material failing both reports only
    // the class.
    if (!attrib->isNodeAllowed(nodeClassName)) {
        logExportError("Can't use material '%s' with node '%s'. Reason: wrong node id(%s).\tFile: %s:%d.",
                       materialName.c_str(), nodeName.c_str(), nodeClassName, __FILE__, __LINE__);
        return {};
    }
    if (!attrib->isObjectAllowed(int(objectKind))) {
        logExportError("Can't use material '%s' to node '%s'. Reason: node has wrong type.\tFile: %s:%d.",
                       materialName.c_str(), nodeName.c_str(), __FILE__, __LINE__);
        return {};
    }

    const IMaterialDesc& desc = *attrib->getDesc();
    MaterialConversion result;
    result.material = kx::Ptr<model::PropertiesSet>(new model::PropertiesSet());
    model::PropertiesSet& material = *result.material;
    material.shadowCaster = desc.getShadowCaster();
    material.onlyShadowCaster = desc.getOnlyShadowCaster();
    // Two-sided materials turn culling off.
    material.culling = isTwoSidedMaterial(host) ? 0 : 1;
    const std::string shaderName = textOf(desc.getShaderName());
    if (shaderName.empty()) {
        logExportError("Empty material name. Material: %s.\tFile: %s:%d.", materialName.c_str(), __FILE__,
                       __LINE__);
        material.materialName = "dummy";
    } else {
        material.materialName = shaderName;
    }
    material.name = materialName;
    material.depthBias = desc.getDepthBias();
    material.decal = desc.getDecal();
    // The position always takes 4 components. Normals take 3 components, or none when the
    // description disables them.
    material.vertexFormat[model::Position0] = 4;
    material.vertexFormat[model::Normal0] = desc.getNormals() ? 3 : 0;

    std::string textureUniforms;
    // A texture failure discards the whole material, including the settings already copied.
    if (!setupTextures(host, desc, material, textureUniforms, result.channels))
        return {};
    // Tangents and binormals are needed only where a normal map took a coordinate set, and the
    // damage normal map uses the second pair.
    if (material.textureChannels[kNormalMapChannel] != model::kNoChannel) {
        material.vertexFormat[model::Tangent0] = 3;
        material.vertexFormat[model::Binormal0] = 3;
    }
    if (material.textureChannels[kDamageNormalMapChannel] != model::kNoChannel) {
        material.vertexFormat[model::Tangent1] = 3;
        material.vertexFormat[model::Binormal1] = 3;
    }
    material.blending = desc.getOpacityMode();
    // The text is passed in three parts: the description's default uniforms, the uniforms gathered
    // from textures, and the user uniforms.
    setupUniforms(host, material, textOf(desc.getDefaultUniforms()), textureUniforms, textOf(desc.getUserUniforms()));
    return result;
}
