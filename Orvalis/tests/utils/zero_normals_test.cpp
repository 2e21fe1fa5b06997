/*
 * Checks that the zero-normal search reports render meshes, skins included, whose three-float
 * normal attribute holds a near-zero normal, naming each node once in the order added. It also
 * checks that the mesh collector counts those meshes but not a lights node.
 */
#include <gtest/gtest.h>

#include "model_builders.h"
#include "utils/zero_normals.h"

namespace {

using model::Normal0;
using model::Position0;

TEST(ZeroNormals, ShortNormalsNameTheirNodeOnceInListOrder) {
    test::ModelBuilder model;
    auto material = test::material(test::format({{Position0, 3}, {Normal0, 3}}));
    auto normals = [](std::initializer_list<float> n) {
        return test::vertices({{Position0, 3, {0, 0, 0, 1, 0, 0}}, {Normal0, 3, n}});
    };
    struct Case {
        const char* name;
        model::Vertices vertices;
        bool reported;
    };
    // The cases bracket a squared length of 0.0001: 0.009 squared is 0.000081 and is reported,
    // while 0.011 squared is 0.000121 and is not. Normals of four floats and empty attributes are
    // not reported.
    const Case cases[] = {
        {"tiny", normals({0, 0, 1, 0, 0, 0.009f}), true},
        // 0.01 squared in f32 is just below 0.0001.
        {"hundredth", normals({0, 0, 0.01f, 0, 0, 0.01f}), true},
        {"just long enough", normals({0, 0, 0.011f, 0, 1, 0}), false},
        {"twice zero", normals({0, 0, 0, 0, 0, 0}), true},
        {"no normals", test::vertices({{Position0, 3, {0, 0, 0}}}), false},
        {"four floats", test::vertices({{Position0, 3, {0, 0, 0}}, {Normal0, 4, {0, 0, 0, 0}}}), false},
        {"empty normals", test::vertices({{Position0, 3, {}}, {Normal0, 3, {}}}), false},
    };
    // Each case gets its own named render node, even those with no vertices.
    for (const Case& c : cases)
        model.render(material, c.vertices, {0, 0, 0})->setName(c.name);
    auto skin = model.render<model::SkinNode>(material, normals({0, 0, 0, 0, 0, 0}), {0, 0, 0});
    skin->setName("skin");
    auto lights = test::make<model::FakeOmniLightsNode>();
    lights->setName("lights");
    model.root->addRenderNode(lights);

    const auto names = model::findZeroNormalNodes(model.root.get());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()),
              (std::vector<std::string>{"tiny", "hundredth", "twice zero", "skin"}));
    // The seven cases plus the skin; the lights node is not a mesh.
    EXPECT_EQ(model::collectMeshRenderNodes(model.root.get()).size(), std::size(cases) + 1);
}

}  // namespace
