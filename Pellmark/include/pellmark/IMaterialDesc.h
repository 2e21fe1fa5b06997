// IMaterialDesc: a material description as Pellmark's readers see it. Texts are NUL-terminated UTF-8 owned by the
// description, valid until it changes. The operations' order is part of the contract between the modules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pellmark/TextureUniform.h"

class IMaterialDesc {
public:
    virtual ~IMaterialDesc() = default;
    virtual const char* getName() const = 0;
    virtual const char* getShaderName() const = 0;
    virtual std::uint8_t getDepthBias() const = 0;
    virtual void setDepthBias(std::uint8_t on) = 0;
    virtual std::uint8_t getDecal() const = 0;
    virtual void setDecal(std::uint8_t order) = 0;
    virtual const char* getDefaultUniforms() const = 0;
    virtual void setUserUniforms(const char* text) = 0;
    virtual const char* getUserUniforms() const = 0;
    virtual const char* getUserDefines() const = 0;
    virtual std::size_t getTextureCount() const = 0;
    // Fills `out` with texture `index` and returns it; an index at or past the count throws std::out_of_range.
    virtual TextureUniform& getTexture(std::uint32_t index, TextureUniform& out) const = 0;
    virtual std::uint8_t getNormals() const = 0;
    virtual void setOpacityMode(std::uint32_t mode) = 0;
    virtual std::uint32_t getOpacityMode() const = 0;
    virtual void setShadowCaster(bool on) = 0;
    virtual bool getShadowCaster() const = 0;
    virtual void setOnlyShadowCaster(bool on) = 0;
    virtual bool getOnlyShadowCaster() const = 0;
};
