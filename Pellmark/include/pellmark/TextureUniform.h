// One texture slot of a material description: the slot's name, the texture, the host mapping channel and the
// slot's uniforms (uniform text form). Handed between Pellmark and its readers by reference: both sides must be
// built with the same compiler and standard library.
#pragma once

#include <cstdint>
#include <string>

struct TextureUniform {
    std::string name;
    std::string tex;
    std::uint32_t channel = 0;
    std::string uniforms;
};
