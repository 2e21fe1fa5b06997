/*
 * Computes per-vertex tangents and binormals in two passes over the same output arrays. The first
 * pass adds each triangle's texture-space u and v directions to its three corners. The second pass
 * turns each sum into a unit tangent orthogonal to the normal and a binormal built from the normal
 * and the tangent. The helpers assume three floats per vertex, except at3, which takes a stride.
 */
#include "meshes/tangent_frames.h"

#include <algorithm>
#include <cmath>

#include <osg/Vec3f>

namespace {

osg::Vec3f at3(const float* array, std::size_t stride, std::uint32_t i) {
    const float* p = array + stride * i;
    return {p[0], p[1], p[2]};
}

void store(float* array, std::uint32_t i, const osg::Vec3f& v) {
    array[3 * std::size_t(i)] = v.x();
    array[3 * std::size_t(i) + 1] = v.y();
    array[3 * std::size_t(i) + 2] = v.z();
}

void add(float* array, std::uint32_t i, const osg::Vec3f& v) {
    array[3 * std::size_t(i)] += v.x();
    array[3 * std::size_t(i) + 1] += v.y();
    array[3 * std::size_t(i) + 2] += v.z();
}

void normalizeIfLong(osg::Vec3f& v) {
    const float length = v.length();
    if (length > 0.0f)
        v /= length;
}

}  // namespace

void computeTangentFrames(std::uint32_t vertexCount, std::uint32_t positionStride, std::uint32_t faceCount,
                          const float* positions, const float* normals, const float* texCoords,
                          const std::uint32_t* indices, float* tangents, float* binormals) {
    // The u and v directions add up in the output arrays themselves: a mesh of millions of vertices would
    // otherwise fault in as much fresh memory again.
    std::fill(tangents, tangents + 3 * std::size_t(vertexCount), 0.0f);
    std::fill(binormals, binormals + 3 * std::size_t(vertexCount), 0.0f);

    for (std::uint32_t f = 0; f < faceCount; ++f) {
        const std::uint32_t i0 = indices[3 * std::size_t(f)];
        const std::uint32_t i1 = indices[3 * std::size_t(f) + 1];
        const std::uint32_t i2 = indices[3 * std::size_t(f) + 2];
        const float u0 = texCoords[2 * std::size_t(i0)], v0 = texCoords[2 * std::size_t(i0) + 1];
        const float s1 = texCoords[2 * std::size_t(i1)] - u0, t1 = texCoords[2 * std::size_t(i1) + 1] - v0;
        const float s2 = texCoords[2 * std::size_t(i2)] - u0, t2 = texCoords[2 * std::size_t(i2) + 1] - v0;
        // With texture corners (0,0), (1,0) and (0,1), det is 1, and sDir and tDir come out as
        // exactly e1 and e2.
        const float det = s1 * t2 - s2 * t1;
        if (std::fabs(det) < 1e-5f)
            continue;
        const osg::Vec3f p0 = at3(positions, positionStride, i0);
        const osg::Vec3f e1 = at3(positions, positionStride, i1) - p0;
        const osg::Vec3f e2 = at3(positions, positionStride, i2) - p0;
        const osg::Vec3f sDir = (e1 * t2 - e2 * t1) / det;
        const osg::Vec3f tDir = (e2 * s1 - e1 * s2) / det;
        for (std::uint32_t i : {i0, i1, i2}) {
            add(tangents, i, sDir);
            add(binormals, i, tDir);
        }
    }

    for (std::uint32_t v = 0; v < vertexCount; ++v) {
        const osg::Vec3f n = at3(normals, 3, v);
        const osg::Vec3f s = at3(tangents, 3, v);
        const osg::Vec3f tDir = at3(binormals, 3, v);
        // Removes the normal's share of the summed u direction; the projection is exact only for a
        // unit normal.
        osg::Vec3f t = s - n * (n * s);
        // The 0.01 test is made on the unnormalised sum. Both fallbacks are perpendicular to n,
        // and the longer one is taken so that a nonzero normal never yields zero: n = (0,0,1)
        // makes aroundZ zero and picks (-1,0,0).
        if (t.length() < 0.01f) {
            const osg::Vec3f aroundZ(n.y(), -n.x(), 0.0f);
            const osg::Vec3f aroundY(-n.z(), 0.0f, n.x());
            t = aroundZ.length2() > aroundY.length2() ? aroundZ : aroundY;
        }
        normalizeIfLong(t);
        store(tangents, v, t);
        osg::Vec3f b = n ^ t;
        normalizeIfLong(b);
        // The binormal is turned to the side of the accumulated v direction, so the frame's
        // handedness follows the texture mapping.
        if (b * tDir < 0.0f)
            b = -b;
        store(binormals, v, b);
    }
}
