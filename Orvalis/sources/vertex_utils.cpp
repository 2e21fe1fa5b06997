/*
 * Applies the control-index selection to mesh vertices: it decodes the fourth position float into
 * a slot, moves the selected vertices and their tied attributes by a matrix, boxes the positions
 * per slot, tests triangles for degeneracy and rewrites slots. The transform, box and remap
 * functions all go through controlIndexOf, and most of them, through isSelected. Most functions
 * return early when POSITION0 is missing.
 */
#include "vertex_utils.h"

#include <cmath>
#include <iterator>

#include "normal_matrix.h"

namespace model::utils {

namespace {

// (u32)(w + 0.5) truncated; a value no u32 holds selects no slot a mesh has.
std::uint32_t controlIndexOf(float w) {
    // Examples: 2.4 becomes 2.9 and then 2; 2.5 becomes 3; -0.7 becomes -0.2 and truncates to 0;
    // -3 becomes -2.5, then -2, which wraps to 4294967294 as a u32.
    const float rounded = w + 0.5f;
    // NaN fails both comparisons and takes the no-slot value, as does anything outside ±2^32, so
    // the int64 cast never overflows.
    if (!(rounded > -4294967296.0f && rounded < 4294967296.0f))
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(rounded));
}

bool isSelected(const VertexAttribute& positions, std::uint64_t v, std::uint32_t controlIndex) {
    if (positions.size == 3)
        return true;
    if (positions.size == 4)
        return controlIndexOf(positions.data[v * 4 + 3]) == controlIndex;
    return false;
}

// Comparisons that a NaN coordinate never passes, so it leaves the box as it was.
void extendBox(BoundingBox& box, const kx::vector<float>& data, std::uint64_t at) {
    // Box entries 0 to 2 grow as minimums and 3 to 5 as maximums. Each axis is tested on its own,
    // so a NaN on one axis still lets the others count.
    for (int a = 0; a < 3; ++a) {
        const float c = data[at + a];
        if (box[a] > c)
            box[a] = c;
        if (c > box[3 + a])
            box[3 + a] = c;
    }
}

void transformPoint(kx::vector<float>& data, std::uint64_t at, const osg::Matrixd& m) {
    const double x = data[at], y = data[at + 1], z = data[at + 2];
    // Row-vector form: the point is multiplied by m, and row 3 supplies the translation. A fourth
    // float, if present, is not written.
    data[at] = static_cast<float>(x * m(0, 0) + y * m(1, 0) + z * m(2, 0) + m(3, 0));
    data[at + 1] = static_cast<float>(x * m(0, 1) + y * m(1, 1) + z * m(2, 1) + m(3, 1));
    data[at + 2] = static_cast<float>(x * m(0, 2) + y * m(1, 2) + z * m(2, 2) + m(3, 2));
}

void transformDirection(kx::vector<float>& data, std::uint64_t at, const osg::Matrixd& n) {
    const double x = data[at], y = data[at + 1], z = data[at + 2];
    double rx = x * n(0, 0) + y * n(1, 0) + z * n(2, 0);
    double ry = x * n(0, 1) + y * n(1, 1) + z * n(2, 1);
    double rz = x * n(0, 2) + y * n(1, 2) + z * n(2, 2);
    // A zero or NaN length fails this test, so that direction is stored unnormalised instead of
    // being divided by zero.
    const double length = std::sqrt(rx * rx + ry * ry + rz * rz);
    if (length > 0.0) {
        rx /= length;
        ry /= length;
        rz /= length;
    }
    data[at] = static_cast<float>(rx);
    data[at + 1] = static_cast<float>(ry);
    data[at + 2] = static_cast<float>(rz);
}

}  // namespace

void transformVertices(Vertices& vertices, const osg::Matrixd& m, std::uint32_t controlIndex) {
    osg::Matrixd normalMatrix;  // identity
    getNormalMatrix(m, normalMatrix);
    VertexAttribute* positions = vertices.findAttribute(Position0);
    if (!positions)
        return;
    struct Follower {
        std::uint32_t semantic;
        bool isPoint;
    };
    // Point attributes take the full matrix with translation; the others take the normal matrix.
    static constexpr Follower kFollowers[] = {{Normal0, false},   {Tangent0, false}, {Binormal0, false},
                                              {Position1, true},  {Normal1, false},  {Tangent1, false},
                                              {Binormal1, false}};
    // Looked up once: a lookup per vertex and attribute cost more than the arithmetic on small meshes.
    struct Moving {
        VertexAttribute* attribute;
        bool isPoint;
    };
    Moving followers[std::size(kFollowers)];
    std::size_t followerCount = 0;
    for (const Follower& follower : kFollowers)
        if (VertexAttribute* attribute = vertices.findAttribute(follower.semantic))
            followers[followerCount++] = {attribute, follower.isPoint};
    // A zero-size position attribute gives no vertices instead of a division by zero.
    const std::uint64_t count = positions->size == 0 ? 0 : positions->data.size() / positions->size;
    for (std::uint64_t v = 0; v < count; ++v) {
        if (isSelected(*positions, v, controlIndex))
            transformPoint(positions->data, v * positions->size, m);
    }
    // The control index is not a coordinate, so the positions moved select the same vertices again.
    for (std::uint64_t v = 0; v < count && followerCount != 0; ++v) {
        if (!isSelected(*positions, v, controlIndex))
            continue;
        for (std::size_t f = 0; f < followerCount; ++f) {
            VertexAttribute& attribute = *followers[f].attribute;
            if (followers[f].isPoint)
                transformPoint(attribute.data, v * attribute.size, m);
            else
                transformDirection(attribute.data, v * attribute.size, normalMatrix);
        }
    }
}

BoundingBox calcVerticesBoundingBox(const Vertices& vertices, std::uint32_t controlIndex) {
    BoundingBox box = kEmptyBox;
    const VertexAttribute* positions = vertices.findAttribute(Position0);
    // Sizes other than 3 or 4 return here, so the division below never sees zero.
    if (!positions || (positions->size != 3 && positions->size != 4))
        return box;
    const std::uint64_t count = positions->data.size() / positions->size;
    for (std::uint64_t v = 0; v < count; ++v) {
        if (isSelected(*positions, v, controlIndex))
            extendBox(box, positions->data, v * positions->size);
    }
    return box;
}

kx::vector<BoundingBox> calcVerticesBoundingBoxes(const Vertices& vertices, std::uint64_t slotCount) {
    const VertexAttribute* positions = vertices.findAttribute(Position0);
    // With 3 floats every vertex belongs to every slot, so one box over all positions is copied
    // into each slot.
    if (positions && positions->size == 3)
        return kx::vector<BoundingBox>(slotCount, calcVerticesBoundingBox(vertices, 0));
    kx::vector<BoundingBox> boxes(slotCount, kEmptyBox);
    if (!positions || positions->size != 4)
        return boxes;
    // One pass for every slot: a merged mesh has as many slots as the scene has moving groups, and a pass per
    // slot made the cost grow with their product.
    const std::uint64_t count = positions->data.size() / 4;
    for (std::uint64_t v = 0; v < count; ++v) {
        // Example: with slotCount 4, a fourth float of 3.6 gives slot 4 (4.1 truncated), which is
        // skipped; NaN gives 0xFFFFFFFF, which is skipped too.
        const std::uint32_t slot = controlIndexOf(positions->data[v * 4 + 3]);
        if (slot < slotCount)
            extendBox(boxes[slot], positions->data, v * 4);
    }
    return boxes;
}

bool isDegenerateTriangle(std::uint32_t i0, std::uint32_t i1, std::uint32_t i2, const Vertices& vertices,
                          float eps) {
    // A repeated index counts as degenerate even when the mesh has no positions.
    if (i0 == i1 || i0 == i2 || i1 == i2)
        return true;
    const VertexAttribute* positions = vertices.findAttribute(Position0);
    if (!positions)
        return false;
    const std::uint64_t stride = positions->size;
    int agreeing = 0;
    // An axis agrees when p1 and p2 are both within eps of p0, so they may be up to 2·eps apart.
    // With two agreeing axes, the points differ along one axis only: (0,0,0), (0,0,1) and (0,0,2)
    // with eps 0 agree on x and y.
    for (std::uint64_t a = 0; a < 3; ++a) {
        const float p0 = positions->data[i0 * stride + a];
        const float p1 = positions->data[i1 * stride + a];
        const float p2 = positions->data[i2 * stride + a];
        if (std::fabs(p0 - p1) <= eps && std::fabs(p0 - p2) <= eps)
            ++agreeing;
    }
    return agreeing >= 2;
}

void remapControlIndex(Vertices& vertices, std::uint32_t from, std::uint32_t to, std::uint64_t firstVertex) {
    VertexAttribute* positions = vertices.findAttribute(Position0);
    if (!positions || positions->size != 4)
        return;
    // Starts at the fourth float of firstVertex and steps one vertex, 4 floats, at a time.
    for (std::size_t at = 4 * firstVertex + 3; at < positions->data.size(); at += 4) {
        if (controlIndexOf(positions->data[at]) == from)
            positions->data[at] = static_cast<float>(static_cast<std::int32_t>(to));
    }
}

}  // namespace model::utils
