// A flat textured rectangle (4 vertices, 2 faces, map channel 1) measured as one fake light: its centre in the
// chain node's space, its size from the world-space corners, its texture corners (v flipped), its face normal in
// object space, and the material the keeper gives for it. Problems are reported to the export error list.
#pragma once

#include <osg/Vec2f>
#include <osg/Vec3f>

#include "host/node.h"
#include "lights/material_source.h"

struct FakeLightMesh {
    enum Outcome {
        NoLight,     // nothing to build (no mesh, or a problem found before the material)
        NotFlat,     // reported, but the material is known and a light is still built
        Measured,
    };

    Outcome outcome = NoLight;
    osg::Vec3f centre;
    float size = 0.0f;
    osg::Vec2f lb;
    osg::Vec2f rt;
    osg::Vec3f normal;
    model::MaterialPtr material;
};

FakeLightMesh analyzeFakeLightMesh(INode* node, Object* object, const char* nodeClassName, TimeValue t,
                                   const MaterialSource& materials);
