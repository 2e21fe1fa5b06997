// A material attribute for the material conversion's tests: a description set field by field, and the node
// classes and object kinds it allows (empty: all).
#pragma once

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "pellmark/IMaterialAttrib.h"

struct TestMaterialData {
    std::string shaderName = "shader";
    std::string defaultUniforms;
    std::string userUniforms;
    std::vector<TextureUniform> textures;
    std::uint8_t normals = 1;
    std::uint32_t opacityMode = 0;
    std::uint8_t depthBias = 0;
    std::uint8_t decal = 0;
    bool shadowCaster = true;
    bool onlyShadowCaster = false;
    std::set<std::string> allowedNodes;
    std::set<int> allowedObjects;
};

class TestMaterialDesc : public IMaterialDesc {
public:
    explicit TestMaterialDesc(TestMaterialData data) : data_(std::move(data)) {}
    const char* getName() const override { return "test"; }
    const char* getShaderName() const override { return data_.shaderName.c_str(); }
    std::uint8_t getDepthBias() const override { return data_.depthBias; }
    void setDepthBias(std::uint8_t on) override { data_.depthBias = on; }
    std::uint8_t getDecal() const override { return data_.decal; }
    void setDecal(std::uint8_t order) override { data_.decal = order; }
    const char* getDefaultUniforms() const override { return data_.defaultUniforms.c_str(); }
    void setUserUniforms(const char* text) override { data_.userUniforms = text; }
    const char* getUserUniforms() const override { return data_.userUniforms.c_str(); }
    const char* getUserDefines() const override { return ""; }
    std::size_t getTextureCount() const override { return data_.textures.size(); }
    TextureUniform& getTexture(std::uint32_t index, TextureUniform& out) const override {
        if (index >= data_.textures.size())
            throw std::out_of_range("invalid vector subscript");
        return out = data_.textures[index];
    }
    std::uint8_t getNormals() const override { return data_.normals; }
    void setOpacityMode(std::uint32_t mode) override { data_.opacityMode = mode; }
    std::uint32_t getOpacityMode() const override { return data_.opacityMode; }
    void setShadowCaster(bool on) override { data_.shadowCaster = on; }
    bool getShadowCaster() const override { return data_.shadowCaster; }
    void setOnlyShadowCaster(bool on) override { data_.onlyShadowCaster = on; }
    bool getOnlyShadowCaster() const override { return data_.onlyShadowCaster; }

    TestMaterialData data_;
};

class TestMaterialAttrib : public IMaterialAttrib {
public:
    explicit TestMaterialAttrib(TestMaterialData data) : desc_(std::move(data)) {}
    Class_ID ClassID() override { return MATERIAL_ATTRIB_CLASS_ID; }
    const IMaterialDesc* getDesc() const override { return &desc_; }
    bool isNodeAllowed(const char* name) override {
        return desc_.data_.allowedNodes.empty() || desc_.data_.allowedNodes.count(name);
    }
    bool isObjectAllowed(int kind) override {
        return desc_.data_.allowedObjects.empty() || desc_.data_.allowedObjects.count(kind);
    }
    IMaterialDesc* getEditableDesc() override { return &desc_; }

private:
    TestMaterialDesc desc_;
};

// Attaches a new attribute to the material, which then owns it.
inline void attachMaterialAttrib(Animatable* material, TestMaterialData data) {
    if (!material->GetCustAttribContainer())
        material->AllocCustAttribContainer();
    material->GetCustAttribContainer()->AppendCustAttrib(new TestMaterialAttrib(std::move(data)));
}
