// MeshCreator: lays ExportVertex records out as the interleaved floats of one vertex format. Every array is
// sized once, from the format and the vertex count, and zero-filled. The format is referenced, not copied, and
// must outlive the creator. Failures throw: kx::ExtException for a texture set the format has no room for and for
// an array that does not fit the format ("Broken ... array."), std::out_of_range for a semantic past the format.
#pragma once

#include <cstdint>

#include "kx/containers.h"
#include "material.h"
#include "meshes/export_vertex.h"
#include "vertices.h"

class MeshCreator {
public:
    using Floats = kx::vector<float>;
    static constexpr std::uint32_t kTextureArrays = 13;

    MeshCreator(const model::VertexFormat& format, std::uint32_t vertexCount);

    // Stores the record as vertex i; tangents and binormals are left to computeTangentFrames.
    void setVertex(std::uint32_t i, const ExportVertex& record);
    // Checks every array against the format, then writes vertex count x vertex size floats to out.
    void fillVertexBuffer(Floats& out) const;
    // The same checks, then the arrays moved out as the attributes of the format: the values that reading the
    // interleaved floats back gives, without laying them out. Semantics the creator has no array for (texture
    // sets past the thirteenth, COLOR2) come as zeros. The creator's arrays are left empty.
    model::Vertices takeVertices();

    std::uint32_t getVertexCount() const { return vertexCount_; }
    Floats& positions() { return positions_; }
    Floats& normals() { return normals_; }
    Floats& tangents() { return tangents_; }
    Floats& binormals() { return binormals_; }
    Floats& damageTangents() { return damageTangents_; }
    Floats& damageBinormals() { return damageBinormals_; }
    Floats& textures(std::uint32_t set) { return textures_[set]; }

private:
    void checkArrays() const;
    // The array of a semantic; null for one the creator has none for.
    template <class Creator>
    static auto* arrayOf(Creator& self, std::uint32_t semantic) {
        using model::VertexSemantic;
        switch (semantic) {
        case VertexSemantic::Position0: return &self.positions_;
        case VertexSemantic::Normal0: return &self.normals_;
        case VertexSemantic::Tangent0: return &self.tangents_;
        case VertexSemantic::Binormal0: return &self.binormals_;
        case VertexSemantic::Color0: return &self.colors_;
        case VertexSemantic::Color1: return &self.boneWeights_;
        case VertexSemantic::Position1: return &self.morphPositions_;
        case VertexSemantic::Normal1: return &self.morphNormals_;
        case VertexSemantic::Tangent1: return &self.damageTangents_;
        case VertexSemantic::Binormal1: return &self.damageBinormals_;
        default:
            if (semantic >= VertexSemantic::TexCoord0 && semantic < VertexSemantic::TexCoord0 + kTextureArrays)
                return &self.textures_[semantic - VertexSemantic::TexCoord0];
            return decltype(&self.positions_)(nullptr);
        }
    }
    // Overwrites the last position float of each vertex with its bone-index word, where there are both.
    void writeBoneIndexWords(float* positions, std::uint32_t stride) const;

    const model::VertexFormat& format_;
    std::uint32_t vertexCount_;
    Floats positions_, normals_, tangents_, binormals_;
    kx::array<Floats, kTextureArrays> textures_;
    Floats colors_;  // never filled: a format with COLOR0 is refused
    Floats boneWeights_, morphPositions_, morphNormals_, damageTangents_, damageBinormals_;
    // One word per vertex, only when the format has bone weights.
    kx::vector<std::uint32_t> boneIndexWords_;
};
