/*
 * Checks calcStatistics, which returns a tree of name=value entries linked by parent, child and
 * sibling pointers. dump walks the tree depth-first into text and checks each child's parent link
 * on the way, so one string comparison covers names, values, nesting and order.
 */
#include <gtest/gtest.h>

#include <string>

#include "model_builders.h"
#include "properties.h"
#include "utils/statistics.h"

namespace {

using model::Position0;

// "name=value" lines, children indented below their parent.
std::string dump(const model::StatisticsEntry& entry, int depth = 0) {
    std::string out;
    for (const model::StatisticsEntry* child = entry.firstChild; child; child = child->nextSibling) {
        EXPECT_EQ(child->parent, &entry);
        // Two spaces of indent per level, and each child's subtree follows directly below its own
        // line.
        out += std::string(depth * 2, ' ') + child->name + "=" + child->value + "\n" + dump(*child, depth + 1);
    }
    return out;
}

TEST(Statistics, CountsByClassAndBlendingInFirstSeenOrder) {
    test::ModelBuilder model;
    auto a = model.child(model.top, test::make<model::Node>());
    model.child(a, test::make<model::Node>());
    const auto format = test::format({{Position0, 3}});
    auto opaque = test::material(format);
    auto transparent = test::material(format);
    transparent->blending = 1;
    auto odd = test::material(format);
    // A blending value of 9 gets no class line. The odd mesh still counts in nRenderNodes=7, while
    // the per-class lines add up to only 6.
    odd->blending = 9;
    const auto v = test::vertices({{Position0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}}});
    // The transparent mesh is added first, so its class line comes before the opaque one in the
    // dump.
    model.render(transparent, v, {0, 1, 2});
    model.render(opaque, v, {0, 1, 2, 2, 1, 0});
    model.render<model::NumberNode>(opaque, v, {0, 1, 2});
    model.render(opaque, v, {0, 1}, nullptr, 1);
    model.render(odd, v, {0, 1, 2});
    auto lights = test::make<model::FakeOmniLightsNode>();
    lights->setMaterial(transparent);
    lights->setLights(kx::vector<model::FakeOmniLight>(3));
    model.root->addRenderNode(lights);
    model.shell(v, {0, 1, 2});
    model.root->connectors.push_back(test::make<model::Connector>());
    auto light = test::make<model::LightNode>();
    model.root->lightNodes.push_back(light);
    auto damage = model.render(opaque, v, {0, 1, 2});
    damage->setDamageArgument(0, 4);

    const auto stats = model::calcStatistics(model.root.get());
    // The returned root is a container with no name and no value; the counters are its children.
    EXPECT_EQ(stats->name, "");
    EXPECT_EQ(stats->value, "");
    EXPECT_EQ(dump(*stats),
              "nTransformNodes=3\n"
              "nRenderNodes=7\n"
              "  model::RenderNode(Transparent)=1\n"
              "  model::RenderNode(Opaque)=3\n"
              "  model::NumberNode(Opaque)=1\n"
              "  model::FakeOmniLightsNode(Transparent)=1\n"
              "  nFaces=13\n"
              "nMaterials=3\n"
              "nShellNodes=1\n"
              "nConnectors=1\n"
              "nLights=1\n"
              "nArguments=5\n");
    // The backward links are checked here because dump only follows firstChild and nextSibling.
    const model::StatisticsEntry* last = stats->lastChild;
    EXPECT_EQ(last->name, "nArguments");
    EXPECT_EQ(last->previousSibling->name, "nLights");
}

TEST(Statistics, EmptyModel) {
    auto root = test::make<model::RootNode>();
    // Every counter is present even for an empty model, with nFaces still nested under
    // nRenderNodes.
    EXPECT_EQ(dump(*model::calcStatistics(root.get())),
              "nTransformNodes=0\nnRenderNodes=0\n  nFaces=0\nnMaterials=0\nnShellNodes=0\nnConnectors=0\n"
              "nLights=0\nnArguments=0\n");
}

}  // namespace
