// Vertex attribute ids. Texture-coordinate set k is TexCoord0 + k; channel maps speak in these ids.
#pragma once

#include <cstdint>

namespace model {

enum VertexSemantic : std::uint32_t {
    Position0 = 0,
    Normal0 = 1,
    Tangent0 = 2,
    Binormal0 = 3,
    TexCoord0 = 4,
    TexCoord15 = 19,
    Color0 = 20,
    Color1 = 21,
    Position1 = 22,
    Normal1 = 23,
    Tangent1 = 24,
    Binormal1 = 25,
    Color2 = 26,
};

inline constexpr std::uint32_t kVertexSemanticCount = 27;

// "POSITION0" ... "COLOR2"; "UnknownSemantic" for any other id.
const char* getSemanticName(std::uint32_t semantic);

}  // namespace model
