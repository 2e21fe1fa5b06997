// MaterialDesc: one material of the material library, as "materials.lua" defines it. A library entry has no user
// uniforms and ignores the setters of the user uniforms and the opacity mode; the attribute's description
// (MaterialAttrib::MaterialDescExt) stores them.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "kx/containers.h"
#include "pellmark/IMaterialDesc.h"

class MaterialDesc : public IMaterialDesc {
public:
    // Opacity modes that the library produces (the attribute may hold any value).
    enum OpacityMode : std::uint32_t {
        OPACITY_NONE = 0,
        OPACITY_BLEND = 1,
        OPACITY_ALPHA_TEST = 2,
        OPACITY_SUM_BLEND = 3,
    };

    const char* getName() const override { return name.c_str(); }
    const char* getShaderName() const override { return shaderName.c_str(); }
    std::uint8_t getDepthBias() const override { return depthBias; }
    void setDepthBias(std::uint8_t on) override { depthBias = on; }
    std::uint8_t getDecal() const override { return decal; }
    void setDecal(std::uint8_t order) override { decal = order; }
    const char* getDefaultUniforms() const override { return defaultUniforms.c_str(); }
    void setUserUniforms(const char*) override {}
    const char* getUserUniforms() const override { return ""; }
    const char* getUserDefines() const override { return userDefines.c_str(); }
    std::size_t getTextureCount() const override { return textures.size(); }
    TextureUniform& getTexture(std::uint32_t index, TextureUniform& out) const override;
    std::uint8_t getNormals() const override { return normals; }
    void setOpacityMode(std::uint32_t) override {}
    std::uint32_t getOpacityMode() const override { return opacityMode; }
    void setShadowCaster(bool on) override { shadowCaster = on; }
    bool getShadowCaster() const override { return shadowCaster; }
    void setOnlyShadowCaster(bool on) override { onlyShadowCaster = on; }
    bool getOnlyShadowCaster() const override { return onlyShadowCaster; }

    // Empty sets allow every node class / object kind.
    bool isNodeAllowed(const char* nodeClassName) const;
    bool isObjectAllowed(int objectKind) const;

    std::uint8_t shadowCaster = 1;
    std::uint8_t onlyShadowCaster = 0;
    std::uint8_t depthBias = 0;
    std::uint8_t decal = 0;  // decal order 0 .. 8
    std::string name;
    std::string shaderName;
    std::string defaultUniforms;  // uniform text
    std::string userDefines;      // user defines text
    kx::vector<TextureUniform> textures;
    std::uint8_t normals = 1;
    std::uint32_t opacityMode = OPACITY_NONE;
    std::set<std::string> allowedNodes;
    std::set<std::int32_t> allowedObjects;
};
