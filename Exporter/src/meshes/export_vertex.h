// ExportVertex: one face corner of a mesh being exported, before corners are welded and laid out as vertex
// arrays. A plain record; the texture-coordinate list is its only owned storage (past two sets). A new record is
// all zeros.
#pragma once

#include <array>
#include <cstdint>

#include <boost/container/small_vector.hpp>
#include <osg/Vec2f>
#include <osg/Vec3f>


struct ExportVertex {
    // Stores the normal, made unit length unless its length is 0.
    void setNormal(float x, float y, float z);
    // A NaN anywhere but in the skin weights.
    bool holdsNaN() const;

    osg::Vec3f position{0, 0, 0};
    osg::Vec3f morphPosition{0, 0, 0};
    osg::Vec3f normal{0, 0, 0};
    osg::Vec3f morphNormal{0, 0, 0};
    // Set k feeds TEXCOORDk. Held inline up to two sets: a mesh has millions of records.
    boost::container::small_vector<osg::Vec2f, 2> texCoords;
    std::array<float, 4> boneWeights{};
    // Byte j is the bone of weight j; laid out in memory as the vertex's bone-index word.
    std::array<std::uint8_t, 4> boneIndices{};
    std::uint32_t smoothingGroup = 0;
};
