// MeshCreator: lays ExportVertex records out as the interleaved floats of one vertex format. Every array is
// sized once, from the format and the vertex count, and zero-filled. The format is referenced, not copied, and
// must outlive the creator. Failures throw: kx::ExtException for a texture set the format has no room for and for
// an array that does not fit the format ("Broken ... array."), std::out_of_range for a semantic past the format.
#pragma once

#include <cstdint>

#include "kx/containers.h"
#include "material.h"
#include "meshes/export_vertex.h"

class MeshCreator {
public:
    using Floats = kx::vector<float>;
    static constexpr std::uint32_t kTextureArrays = 13;

    MeshCreator(const model::VertexFormat& format, std::uint32_t vertexCount);

    // Stores the record as vertex i; tangents and binormals are left to computeTangentFrames.
    void setVertex(std::uint32_t i, const ExportVertex& record);
    // Checks every array against the format, then writes vertex count x vertex size floats to out.
    void fillVertexBuffer(Floats& out) const;

    std::uint32_t getVertexCount() const { return vertexCount_; }
    Floats& positions() { return positions_; }
    Floats& normals() { return normals_; }
    Floats& tangents() { return tangents_; }
    Floats& binormals() { return binormals_; }
    Floats& damageTangents() { return damageTangents_; }
    Floats& damageBinormals() { return damageBinormals_; }
    Floats& textures(std::uint32_t set) { return textures_[set]; }

private:
    const model::VertexFormat& format_;
    std::uint32_t vertexCount_;
    Floats positions_, normals_, tangents_, binormals_;
    kx::array<Floats, kTextureArrays> textures_;
    Floats colors_;  // never filled: a format with COLOR0 is refused
    Floats boneWeights_, morphPositions_, morphNormals_, damageTangents_, damageBinormals_;
    // One word per vertex, only when the format has bone weights.
    kx::vector<std::uint32_t> boneIndexWords_;
};
