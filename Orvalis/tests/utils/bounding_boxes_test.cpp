/*
 * Tests bounding-box arithmetic. `transformBox` is driven by a table of matrices, each checked per
 * box component against a hand-worked result. `calcBoundingBox` is run over `ModelBuilder` trees
 * whose render and shell vertices sit under transform chains. `calcLightsBoundingBox` is expected
 * to widen the root's stored box equally on every side by the largest light distance found.
 */
#include <gtest/gtest.h>

#include <osg/Matrixd>

#include "model_builders.h"
#include "nodes/transform_node.h"
#include "properties.h"
#include "utils/bounding_boxes.h"

namespace {

using model::BoundingBox;
using model::Position0;

TEST(TransformBox, CornersGoThroughTheMatrix) {
    // Components are min x, y, z, then max x, y, z. The expected boxes in the cases use the same
    // order.
    const BoundingBox box{-1, -2, -3, 1, 2, 3};
    struct Case {
        const char* what;
        osg::Matrixd m;
        BoundingBox expected;
    };
    osg::Matrixd halved;  // w = 2 for every corner
    // Only the bottom-right entry changes, so every corner comes out with w = 2 and is divided by
    // it. For example, (-1, -2, -3) becomes (-0.5, -1, -1.5).
    halved(3, 3) = 2.0;
    // A quarter turn about z sends (x, y) to (-y, x), so the x and y extents swap. In the product,
    // osg's row-vector order applies the scale first: x in [-1, 1] becomes [-2, 2], then shifts to
    // [8, 12].
    const Case cases[] = {
        {"identity", osg::Matrixd(), box},
        {"translation", osg::Matrixd::translate(1, 2, 3), {0, 0, 0, 2, 4, 6}},
        {"quarter turn about z", osg::Matrixd::rotate(osg::PI_2, 0, 0, 1), {-2, -1, -3, 2, 1, 3}},
        {"scale then translation", osg::Matrixd::scale(2, 1, 1) * osg::Matrixd::translate(10, 0, 0),
         {8, -2, -3, 12, 2, 3}},
        {"divided by w", halved, {-0.5f, -1, -1.5f, 0.5f, 1, 1.5f}},
    };
    for (const Case& c : cases) {
        const BoundingBox out = model::transformBox(box, c.m);
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-6) << c.what << " " << i;
    }
}

class ModelBox : public ::testing::Test {
protected:
    test::ModelBuilder model;
    // These are formats whose positions are three or four floats wide.
    kx::Ptr<model::PropertiesSet> material3 = test::material(test::format({{Position0, 3}}));
    kx::Ptr<model::PropertiesSet> material4 = test::material(test::format({{Position0, 4}}));
};

TEST_F(ModelBox, EmptyModelGivesTheEmptyBox) {
    EXPECT_EQ(model::calcBoundingBox(model.root.get()), model::kEmptyBox);
}

TEST_F(ModelBox, PartsAndShellsAtRestInModelSpace) {
    // The child's scale applies before the parent's translation: (1, 1, 1) goes to (12, 2, 2).
    auto moved = model.child(model.top, test::make<model::TransformNode>(osg::Matrixd::translate(10, 0, 0)));
    auto scaled = model.child(moved, test::make<model::TransformNode>(osg::Matrixd::scale(2, 2, 2)));
    // The vertices are (0, 0, 0) and (1, 1, 1), each with a zero fourth float, under the scaled
    // node. (0, 0, 0) stays at the origin under the scale and then lands on (10, 0, 0), which
    // gives the box minimum.
    auto node = model.render(material4, test::vertices({{Position0, 4, {0, 0, 0, 0, 1, 1, 1, 0}}}), {0, 1, 0},
                             scaled);
    // A second part that no vertex follows adds nothing.
    node->parts.push_back(model::RenderNode::Part{model.top, model::kNoArgument, model::kEmptyBox, 0});
    EXPECT_EQ(model::calcBoundingBox(model.root.get()), (BoundingBox{10, 0, 0, 12, 2, 2}));

    // The shell points are three-float positions. Once the shell is controlled by `moved` they
    // shift 10 in x: (-1, 0, 0) becomes (9, 0, 0) and lowers min x to 9, while (0, 0, -5) lowers
    // min z to -5.
    auto shell = model.shell(test::vertices({{Position0, 3, {-1, 0, 0, 0, 0, -5}}}), {0, 1, 0});
    shell->controlNode = moved;
    // A shell with no vertices must leave the box unchanged.
    model.shell(test::vertices({{Position0, 3, {}}}), {});
    EXPECT_EQ(model::calcBoundingBox(model.root.get()), (BoundingBox{9, 0, -5, 12, 2, 2}));
}

TEST_F(ModelBox, LightBoxGrowsByTheLargestDistance) {
    // The unit cube is the base box. Each case expects it widened by `grow` on all six sides.
    model.root->boundingBox = {0, 0, 0, 1, 1, 1};
    auto fixed = [](float d) {
        auto p = test::make<model::FloatProperty>();
        p->value = d;
        return model::Ref<model::IProperty>(p);
    };
    auto keyed = [](std::vector<float> values) {
        auto p = test::make<model::AnimatedFloatProperty>();
        for (float v : values)
            p->keys.push_back({0.0, v});
        return model::Ref<model::IProperty>(p);
    };
    struct Case {
        const char* what;
        std::vector<model::Ref<model::IProperty>> distances;
        float grow;
    };
    // Negative, zero and null distances add nothing. An animated distance counts by its largest
    // key (12, not the first or last). A static 2.5 wins only because it exceeds every key.
    const Case cases[] = {
        {"no light", {}, 0},
        {"negative and zero", {fixed(-3), fixed(0)}, 0},
        {"no distance", {nullptr}, 0},
        {"animated keys", {fixed(4), keyed({5, 12, 7})}, 12},
        {"static beats keys", {keyed({1, 2}), fixed(2.5f)}, 2.5f},
    };
    for (const Case& c : cases) {
        // The light list is emptied before each case so that a box reflects only that case's
        // lights.
        model.root->lightNodes.clear();
        for (const auto& d : c.distances) {
            auto light = test::make<model::LightNode>();
            light->distance = d;
            model.root->lightNodes.push_back(light);
        }
        EXPECT_EQ(model::calcLightsBoundingBox(model.root.get()),
                  (BoundingBox{-c.grow, -c.grow, -c.grow, 1 + c.grow, 1 + c.grow, 1 + c.grow}))
            << c.what;
    }
}

}  // namespace
