/*
 * Turns one materials.lua entry into a MaterialDesc. readMaterial maps legacy keys to a new name,
 * then reads whichever optional sub-tables it finds: "uniforms", "textures", "misc",
 * "allowed_nodes", "allowed_objects" and "default_user_defines". Each push is paired with a pop,
 * so the entry's table is back on top between these reads.
 */
#include "material_reader.h"

#include "material_text.h"
#include "materials_list.h"
#include "pellmark/IMaterialAttrib.h"

namespace {

void readTextures(LuaStateGuard& guard, kx::vector<TextureUniform>& textures) {
    // Each string key whose value is a table is one texture, named after its key.
    for (const std::string& key : guard.stringKeys()) {
        if (!guard.pushTableAtKey(key))
            continue;
        TextureUniform texture;
        texture.name = key;
        guard.getField("tex");
        const bool hasTex = guard.readString(texture.tex);
        guard.getField("channel");
        const bool hasChannel = guard.readUInt(texture.channel);
        // An entry without a readable tex or channel is dropped whole; its optional "uniforms"
        // sub-table becomes uniform text.
        if (hasTex && hasChannel) {
            if (guard.pushTable("uniforms")) {
                texture.uniforms = tableToUniformText(guard);
                guard.pop();
            }
            textures.push_back(std::move(texture));
        }
        // Pops the texture's table whether or not the texture was kept.
        guard.pop();
    }
}

std::uint32_t opacityModeOf(const std::string& word) {
    if (word == "blend")
        return MaterialDesc::OPACITY_BLEND;
    if (word == "alpha_test")
        return MaterialDesc::OPACITY_ALPHA_TEST;
    if (word == "sum_blend")
        return MaterialDesc::OPACITY_SUM_BLEND;
    // Any other word, including an empty or unread opacity, gives OPACITY_NONE; e.g. "alpha_test"
    // gives 2.
    return MaterialDesc::OPACITY_NONE;
}

void readMisc(LuaStateGuard& guard, MaterialDesc& desc) {
    guard.getField("normals");
    // Each flag goes into a byte field; a field that is not read keeps its default, such as
    // normals 1 and shadowCaster 1.
    guard.readBool(desc.normals);
    std::string opacity;
    guard.getField("opacity");
    guard.readString(opacity);
    desc.opacityMode = opacityModeOf(opacity);
    guard.getField("depthBias");
    guard.readBool(desc.depthBias);
    guard.getField("shadowCaster");
    guard.readBool(desc.shadowCaster);
    guard.getField("onlyShadowCaster");
    guard.readBool(desc.onlyShadowCaster);
}

// Elements 1, 2, ... up to the first that is not a string.
template <class Insert>
void readStringList(LuaStateGuard& guard, Insert insert) {
    // E.g. {"a", "b", 3, "c"} yields only "a" and "b".
    for (int i = 1;; ++i) {
        guard.getIndex(i);
        std::string element;
        if (!guard.readStringOnly(element))
            return;
        insert(element);
    }
}

}  // namespace

MaterialDesc readMaterial(LuaStateGuard& guard, const std::string& key) {
    MaterialDesc desc;
    desc.name = mapLegacyMaterialName(key);
    guard.getField("shader_name");
    guard.readString(desc.shaderName);
    if (guard.pushTable("uniforms")) {
        desc.defaultUniforms = tableToUniformText(guard);
        guard.pop();
    }
    if (guard.pushTable("textures")) {
        readTextures(guard, desc.textures);
        guard.pop();
    }
    if (guard.pushTable("misc")) {
        readMisc(guard, desc);
        guard.pop();
    }
    if (guard.pushTable("allowed_nodes")) {
        readStringList(guard, [&](const std::string& name) { desc.allowedNodes.insert(name); });
        guard.pop();
    }
    if (guard.pushTable("allowed_objects")) {
        readStringList(guard, [&](const std::string& kind) {
            // Unknown kinds are skipped; if no kind is known, the set stays empty, which
            // isObjectAllowed treats as allowing every kind.
            if (kind == "Mesh")
                desc.allowedObjects.insert(MATERIAL_OBJECT_MESH);
            else if (kind == "Spline")
                desc.allowedObjects.insert(MATERIAL_OBJECT_SPLINE);
            else if (kind == "Line")
                desc.allowedObjects.insert(MATERIAL_OBJECT_LINE);
        });
        guard.pop();
    }
    if (guard.pushTable("default_user_defines")) {
        desc.userDefines = tableToUserDefinesText(guard);
        guard.pop();
    }
    return desc;
}
