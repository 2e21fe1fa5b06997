/*
 * Moves, bounds and lists the arguments of fake-light sprite nodes. applyTransform moves only
 * lights whose controlIndex equals the slot, and spot nodes also turn each matching light's
 * direction and renormalise it. The vertex-based spot node delegates both moving and bounding to
 * the vertex utilities. Boxes grow from kEmptyBox over the matching lights. setDirections raises
 * the spot node's version to 2 when it receives any directions.
 */
#include "nodes/fake_lights.h"

#include <cmath>

#include "vertex_utils.h"

namespace model {

namespace {

// Row vector times m, divided by w.
void moveLight(FakeOmniLight& light, const osg::Matrixd& m) {
    // Coordinates are copied first because position is overwritten inside the loop. For an affine
    // m the last column is (0, 0, 0, 1), so w = 1 and a translation by (1, 2, 3) simply adds it.
    const double x = light.position[0], y = light.position[1], z = light.position[2];
    const double w = x * m(0, 3) + y * m(1, 3) + z * m(2, 3) + m(3, 3);
    for (int c = 0; c < 3; ++c)
        light.position[c] = (x * m(0, c) + y * m(1, c) + z * m(2, c) + m(3, c)) / w;
}

template <class Light>
BoundingBox lightsBox(const kx::vector<Light>& lights, std::uint32_t controlIndex) {
    // Mins sit at indices 0 to 2 and maxes at 3 to 5; with no matching light the result stays
    // kEmptyBox.
    BoundingBox box = kEmptyBox;
    for (const Light& light : lights) {
        if (light.controlIndex != controlIndex)
            continue;
        // A light of size 2 at x = 5 spans 4 to 6 on that axis.
        const double half = light.size / 2.0;
        for (int a = 0; a < 3; ++a) {
            const auto low = static_cast<float>(light.position[a] - half);
            const auto high = static_cast<float>(light.position[a] + half);
            if (box[a] > low)
                box[a] = low;
            if (high > box[3 + a])
                box[3 + a] = high;
        }
    }
    return box;
}

void normalise(osg::Vec3f& v) {
    const float length = v.length();
    // A zero-length vector stays zero instead of being divided by zero.
    if (length > 0.0f)
        v /= length;
}

}  // namespace

FakeOmniLightsNode::FakeOmniLightsNode() : controlNodes(1) {}

bool FakeOmniLightsNode::applyTransform(std::uint32_t i, const osg::Matrixd& m) {
    for (FakeOmniLight& light : lights) {
        if (light.controlIndex == i)
            moveLight(light, m);
    }
    return true;
}

BoundingBox FakeOmniLightsNode::getBoundingBox(std::uint32_t controlIndex) const {
    return lightsBox(lights, controlIndex);
}

void FakeOmniLightsNode::setLights(const kx::vector<FakeOmniLight>& list) {
    lights = list;
    // Keeps the first control entry and drops the rest; from an empty list this adds one null
    // entry.
    controlNodes.resize(1);
}

void AnimatedFakeOmniLightsNode::forEachArgument(const std::function<void(std::uint32_t)>& function) const {
    FakeOmniLightsNode::forEachArgument(function);
    if (argument != kNoArgument)
        function(argument);
}

// Spot nodes start at version 1; setDirections raises this to 2.
FakeSpotLightsNode::FakeSpotLightsNode() : controls(1) { setVersion(1); }

bool FakeSpotLightsNode::applyTransform(std::uint32_t i, const osg::Matrixd& m) {
    for (std::size_t j = 0; j < lights.size(); ++j) {
        FakeSpotLight& light = lights[j];
        if (light.controlIndex != i)
            continue;
        moveLight(light, m);
        if (directions.empty())
            continue;
        // Directions are indexed like lights, so a non-empty list must be at least as long as
        // lights.
        osg::Vec3f& d = directions[j];
        const double x = d.x(), y = d.y(), z = d.z();
        // Only the upper 3x3 of m is applied, because a direction is not translated.
        d.set(static_cast<float>(x * m(0, 0) + y * m(1, 0) + z * m(2, 0)),
              static_cast<float>(x * m(0, 1) + y * m(1, 1) + z * m(2, 1)),
              static_cast<float>(x * m(0, 2) + y * m(1, 2) + z * m(2, 2)));
        normalise(d);
    }
    return true;
}

BoundingBox FakeSpotLightsNode::getBoundingBox(std::uint32_t controlIndex) const {
    return lightsBox(lights, controlIndex);
}

void FakeSpotLightsNode::setLights(const kx::vector<FakeSpotLight>& list) {
    lights = list;
    controls.resize(1);
}

void FakeSpotLightsNode::setControlDirection(std::uint32_t i, const osg::Vec3f& direction) {
    osg::Vec3f& d = controls[i].direction;
    d = direction;
    normalise(d);
}

bool FakeSpotLightsNode::setDirections(kx::span<const osg::Vec3f> list) {
    directions.assign(list.begin(), list.end());
    // An empty list clears the directions, returns false and leaves the version as it was,
    // including a version 2 set earlier.
    if (directions.empty())
        return false;
    setVersion(2);
    return true;
}

void AnimatedFakeSpotLightsNode::forEachArgument(const std::function<void(std::uint32_t)>& function) const {
    FakeSpotLightsNode::forEachArgument(function);
    if (argument != kNoArgument)
        function(argument);
}

FakeSpotLights3Node::FakeSpotLights3Node() : controlNodes(1) {}

bool FakeSpotLights3Node::applyTransform(std::uint32_t i, const osg::Matrixd& m) {
    utils::transformVertices(vertices, m, i);
    return true;
}

BoundingBox FakeSpotLights3Node::getBoundingBox(std::uint32_t controlIndex) const {
    return utils::calcVerticesBoundingBox(vertices, controlIndex);
}

}  // namespace model
