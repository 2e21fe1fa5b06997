/*
 * Builds fake-light records from a node's user properties and from the end points of a shape's
 * pieces. The shape walk adds one record per new point. It fills each record's texture corners,
 * flipping v, and it also fills the back corners, but only for spot lights. The two exported
 * collectors are thin entry points into that one template.
 */
#include "lights/fake_light_records.h"

#include <cmath>

namespace {

// Back corners the user leaves out hold this marker.
constexpr float kUnsetCorner = 3.1416f;

// The texture v axis is flipped, so (0.25, 0.2) is stored as (0.25, 0.8).
void storeFlipped(const osg::Vec2f& corner, float out[2]) {
    out[0] = corner.x();
    out[1] = 1.0f - corner.y();
}

// The second test compares y with x rather than with the marker, so the two tests together hold
// both coordinates within about 1e-5 of the marker.
bool isUnset(const osg::Vec2f& corner) {
    return std::fabs(corner.x() - kUnsetCorner) < 1e-5f && std::fabs(corner.y() - corner.x()) < 1e-5f;
}

template <class Light>
kx::vector<Light> collectShapeLights(ShapeObject* shape, const model::PropertyList& properties, TimeValue t) {
    kx::vector<Light> lights;
    // This is a linear search over the lights found so far, so the whole collection is quadratic
    // in the number of end points. The 1e-10 tolerance amounts to an exact match.
    auto known = [&](const Point3& p) {
        for (const Light& light : lights) {
            if (std::fabs(light.position[0] - p.x) <= 1e-10 && std::fabs(light.position[1] - p.y) <= 1e-10 &&
                std::fabs(light.position[2] - p.z) <= 1e-10)
                return true;
        }
        return false;
    };
    for (int curve = 0; curve < shape->NumberOfCurves(t); ++curve) {
        for (int piece = 0; piece < shape->NumberOfPieces(t, curve); ++piece) {
            // Both ends of every piece are taken. When pieces share an end point, the later copy
            // is skipped, so an open run of three joined pieces yields four lights, not six.
            for (float end : {0.0f, 1.0f}) {
                const Point3 p = shape->InterpPiece3D(t, curve, piece, end, PARAM_SIMPLE);
                if (known(p))
                    continue;
                Light light;
                light.position[0] = p.x;
                light.position[1] = p.y;
                light.position[2] = p.z;
                readLightTexCoords(properties, light);
                // Only spot lights carry back corners, and this is decided at compile time.
                if constexpr (std::is_same_v<Light, model::FakeSpotLight>)
                    readLightBackTexCoords(properties, light);
                lights.push_back(light);
            }
        }
    }
    return lights;
}

}  // namespace

void readLightTexCoords(const model::PropertyList& properties, model::FakeOmniLight& light) {
    // A missing "size" gives 0. Missing corners default to (0, 0), which the flip stores as (0,
    // 1).
    light.size = model::getFloat(properties, "size", 0.0f);
    storeFlipped(model::getVec2f(properties, "tex_coords_lb", osg::Vec2f(0, 0)), light.texCoordsLB);
    storeFlipped(model::getVec2f(properties, "tex_coords_rt", osg::Vec2f(0, 0)), light.texCoordsRT);
}

void readLightBackTexCoords(const model::PropertyList& properties, model::FakeSpotLight& light) {
    const osg::Vec2f unset(kUnsetCorner, kUnsetCorner);
    const osg::Vec2f lb = model::getVec2f(properties, "tex_coords_lb_back", unset);
    const osg::Vec2f rt = model::getVec2f(properties, "tex_coords_rt_back", unset);
    // A back corner that is left out is still stored, flipped. Readers must check the flag before
    // trusting those corners.
    light.hasBackTexCoords = isUnset(lb) || isUnset(rt) ? 0 : 1;
    storeFlipped(lb, light.texCoordsLBBack);
    storeFlipped(rt, light.texCoordsRTBack);
}

kx::vector<model::FakeOmniLight> collectOmniShapeLights(ShapeObject* shape, const model::PropertyList& properties,
                                                        TimeValue t) {
    return collectShapeLights<model::FakeOmniLight>(shape, properties, t);
}

kx::vector<model::FakeSpotLight> collectSpotShapeLights(ShapeObject* shape, const model::PropertyList& properties,
                                                        TimeValue t) {
    return collectShapeLights<model::FakeSpotLight>(shape, properties, t);
}
