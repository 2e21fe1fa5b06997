// Per-vertex tangent frames by the texture-space method: each triangle adds its u and v directions to its three
// corners; a vertex's tangent is its u direction made orthogonal to its normal (or a fallback from the normal
// alone where that is too short), its binormal the normal cross the tangent, turned to agree with the v direction.
#pragma once

#include <cstdint>

// positions: positionStride floats per vertex (the first three used); normals 3, texture coordinates 2 floats per
// vertex; indices 3 per face. tangents and binormals receive 3 floats per vertex, whatever they held before.
// Triangles whose texture coordinates are degenerate (|det| < 1e-5) add nothing. Callers size every array; nothing
// is checked here.
void computeTangentFrames(std::uint32_t vertexCount, std::uint32_t positionStride, std::uint32_t faceCount,
                          const float* positions, const float* normals, const float* texCoords,
                          const std::uint32_t* indices, float* tangents, float* binormals);
