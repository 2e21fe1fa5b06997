/*
 * Builds the vertex data of one format from ExportVertex records. The constructor sizes and
 * zero-fills an array per semantic the format uses, and setVertex writes each record into its
 * slot. Either fillVertexBuffer or takeVertices then checks every array against the format.
 * fillVertexBuffer interleaves the arrays per vertex, and takeVertices moves them out as separate
 * attributes. Where there are bone weights, each vertex's packed bone indices travel as the last
 * float of its position.
 */
#include "meshes/mesh_creator.h"

#include <cstring>

#include "kx/exception.h"

using model::VertexSemantic;

namespace {

void sizeFor(kx::vector<float>& array, std::uint32_t count, std::uint32_t vertexCount) {
    // A semantic the format leaves out (count 0) keeps an empty array, which copy3 and setVertex
    // skip and which checkArrays expects.
    if (count != 0)
        array.assign(std::size_t(count) * vertexCount, 0.0f);
}

// A stride under 3 keeps only the leading components.
void copy3(kx::vector<float>& array, std::uint32_t stride, std::uint32_t i, const osg::Vec3f& v) {
    const std::size_t at = std::size_t(stride) * i;
    // An empty array means the format has no such semantic, so nothing is written.
    for (std::uint32_t j = 0; j < 3 && j < stride && !array.empty(); ++j)
        array[at + j] = v[j];
}

}  // namespace

MeshCreator::MeshCreator(const model::VertexFormat& format, std::uint32_t vertexCount)
    : format_(format), vertexCount_(vertexCount) {
    sizeFor(positions_, format[VertexSemantic::Position0], vertexCount);
    sizeFor(normals_, format[VertexSemantic::Normal0], vertexCount);
    sizeFor(tangents_, format[VertexSemantic::Tangent0], vertexCount);
    sizeFor(binormals_, format[VertexSemantic::Binormal0], vertexCount);
    for (std::uint32_t k = 0; k < kTextureArrays; ++k)
        sizeFor(textures_[k], format[VertexSemantic::TexCoord0 + k], vertexCount);
    sizeFor(boneWeights_, format[VertexSemantic::Color1], vertexCount);
    sizeFor(morphPositions_, format[VertexSemantic::Position1], vertexCount);
    sizeFor(morphNormals_, format[VertexSemantic::Normal1], vertexCount);
    sizeFor(damageTangents_, format[VertexSemantic::Tangent1], vertexCount);
    sizeFor(damageBinormals_, format[VertexSemantic::Binormal1], vertexCount);
    // Bone-index words exist exactly when there are bone weights, because both come from the
    // COLOR1 entry.
    if (format[VertexSemantic::Color1] != 0)
        boneIndexWords_.assign(vertexCount, 0u);
}

void MeshCreator::setVertex(std::uint32_t i, const ExportVertex& record) {
    copy3(positions_, format_[VertexSemantic::Position0], i, record.position);
    copy3(normals_, format_[VertexSemantic::Normal0], i, record.normal);
    copy3(morphPositions_, format_[VertexSemantic::Position1], i, record.morphPosition);
    copy3(morphNormals_, format_[VertexSemantic::Normal1], i, record.morphNormal);
    if (!boneIndexWords_.empty())
        std::memcpy(&boneIndexWords_[i], record.boneIndices.data(), sizeof(std::uint32_t));
    if (!boneWeights_.empty()) {
        const std::uint32_t stride = format_[VertexSemantic::Color1];
        // At most four weights per vertex, fewer when the COLOR1 stride is smaller; extra stride
        // slots stay zero.
        for (std::uint32_t j = 0; j < 4 && j < stride; ++j)
            boneWeights_[std::size_t(stride) * i + j] = record.boneWeights[j];
    }
    for (std::uint32_t k = 0; k < record.texCoords.size(); ++k) {
        const std::uint32_t count = format_[VertexSemantic::TexCoord0 + k];
        // A record with more texture sets than the format gives, or a set whose width is not 1 or
        // 2, makes the whole build throw.
        if ((count != 1 && count != 2) || k >= kTextureArrays)
            throw kx::ExtException("Empty texture channel.", __FILE__, __LINE__);
        kx::vector<float>& array = textures_[k];
        array[std::size_t(count) * i] = record.texCoords[k].x();
        if (count == 2)
            array[std::size_t(count) * i + 1] = record.texCoords[k].y();
    }
}

void MeshCreator::checkArrays() const {
    auto check = [&](const Floats& array, std::uint32_t semantic, const char* message) {
        const std::uint32_t count = format_[semantic];
        // Every array must hold exactly count × vertexCount floats: with 100 vertices and a
        // 3-float normal that is 300, and a semantic of count 0 needs an empty array. colors_ is
        // never filled, so any format with COLOR0 fails here.
        if (array.size() != std::size_t(count) * vertexCount_)
            throw kx::ExtException(message, __FILE__, __LINE__);
    };
    check(positions_, VertexSemantic::Position0, "Broken vertices array.");
    check(normals_, VertexSemantic::Normal0, "Broken normals array.");
    check(tangents_, VertexSemantic::Tangent0, "Broken tangent array.");
    check(binormals_, VertexSemantic::Binormal0, "Broken binormal array.");
    check(damageTangents_, VertexSemantic::Tangent1, "Broken damage tangent array.");
    check(damageBinormals_, VertexSemantic::Binormal1, "Broken damage binormal array.");
    for (std::uint32_t k = 0; k < kTextureArrays; ++k)
        check(textures_[k], VertexSemantic::TexCoord0 + k, "Broken texture array.");
    check(colors_, VertexSemantic::Color0, "Broken color array.");
    check(boneWeights_, VertexSemantic::Color1, "Broken bone wheights array.");
    check(morphPositions_, VertexSemantic::Position1, "Broken morphing vertices array.");
    check(morphNormals_, VertexSemantic::Normal1, "Broken morphing normals array.");
}

void MeshCreator::writeBoneIndexWords(float* positions, std::uint32_t stride) const {
    if (boneIndexWords_.empty() || stride == 0)
        return;
    for (std::uint32_t v = 0; v < vertexCount_; ++v)
        std::memcpy(positions + std::size_t(stride) * v + stride - 1, &boneIndexWords_[v], sizeof(float));
}

model::Vertices MeshCreator::takeVertices() {
    checkArrays();
    model::Vertices vertices(format_);
    // Walks the format's attributes, moving each array out whole; an attribute with no array gets
    // count × vertexCount zeros.
    for (auto& [semantic, attribute] : vertices) {
        if (Floats* array = arrayOf(*this, semantic))
            attribute.data = std::move(*array);
        else
            attribute.data.assign(std::size_t(attribute.size) * vertexCount_, 0.0f);
    }
    if (model::VertexAttribute* positions = vertices.findAttribute(VertexSemantic::Position0))
        writeBoneIndexWords(positions->data.data(), positions->size);
    return vertices;
}

void MeshCreator::fillVertexBuffer(Floats& out) const {
    checkArrays();
    // Position first (it may end with the bone-index word), then every other semantic in order.
    struct Column {
        const float* data;
        std::uint32_t count;
    };
    Column columns[model::kVertexSemanticCount];
    std::uint32_t columnCount = 0;
    // Every semantic after Position0 becomes a column in ascending order, so each vertex is laid
    // out as its position followed by the other semantics in semantic order.
    for (std::uint32_t semantic = VertexSemantic::Position0 + 1; semantic < model::kVertexSemanticCount; ++semantic)
        if (const Floats* array = arrayOf(*this, semantic))
            columns[columnCount++] = {array->data(), format_[semantic]};

    out.assign(std::size_t(vertexCount_) * format_.getVertexSize(), 0.0f);
    const std::uint32_t positionCount = format_[VertexSemantic::Position0];
    const bool withWord = !boneIndexWords_.empty() && positionCount != 0;
    // With a bone-index word the position keeps its count - 1 leading floats, and the word takes
    // the last slot: a 4-float position with bone weights copies 3 floats, then the word.
    const std::uint32_t positionFloats = positionCount - (withWord ? 1 : 0);
    float* to = out.data();
    for (std::uint32_t v = 0; v < vertexCount_; ++v) {
        if (positionCount != 0) {
            std::memcpy(to, positions_.data() + std::size_t(positionCount) * v, positionFloats * sizeof(float));
            to += positionFloats;
            if (withWord) {
                std::memcpy(to, &boneIndexWords_[v], sizeof(float));
                ++to;
            }
        }
        for (std::uint32_t c = 0; c < columnCount; ++c) {
            const std::uint32_t count = columns[c].count;
            // Semantics absent from the format have empty arrays and count 0, so they add nothing
            // to a vertex.
            if (count == 0)
                continue;
            std::memcpy(to, columns[c].data + std::size_t(count) * v, count * sizeof(float));
            to += count;
        }
    }
}
