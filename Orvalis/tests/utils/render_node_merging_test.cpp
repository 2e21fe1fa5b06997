#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "kx/exception.h"
#include "model_builders.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/lod_node.h"
#include "nodes/transform_node.h"
#include "properties.h"
#include "utils/material_unification.h"
#include "utils/render_node_merging.h"

namespace {

using model::Color1;
using model::Position0;
using model::Ref;
using model::RenderNode;
using test::floats;
using test::list;

Ref<model::IProperty> floatProperty(const char* name, float value) {
    auto p = test::make<model::FloatProperty>();
    p->name = name;
    p->value = value;
    return Ref<model::IProperty>(p);
}

class Merging : public ::testing::Test {
protected:
    std::vector<const model::BaseRenderNode*> order() const {
        std::vector<const model::BaseRenderNode*> out;
        for (const auto& n : model.root->renderNodes)
            out.push_back(n.get());
        return out;
    }
    Ref<RenderNode> triangle(const kx::Ptr<model::PropertiesSet>& m, Ref<model::Node> control = nullptr,
                             float x = 0) {
        return model.render(m, test::vertices({{Position0, 4, {x, 0, 0, 0, x, 1, 0, 0, x, 0, 1, 0}}}), {0, 1, 2},
                            control);
    }

    test::ModelBuilder model;
    kx::Ptr<model::PropertiesSet> material = test::material(test::format({{Position0, 4}}));
};

TEST_F(Merging, EqualMaterialsBecomeTheFirstObject) {
    auto twin = test::material(test::format({{Position0, 4}}));
    auto other = test::material(test::format({{Position0, 4}}));
    other->blending = 2;
    auto a = triangle(material);
    auto b = triangle(twin);
    auto c = triangle(other);
    auto d = triangle(twin);
    model::unifyEqualMaterials(model.root.get());
    EXPECT_EQ(b->material.get(), material.get());
    EXPECT_EQ(d->material.get(), material.get());
    EXPECT_EQ(c->material.get(), other.get());
    ASSERT_EQ(model.root->materials.size(), 2u);
    EXPECT_EQ(model.root->materials[0].get(), material.get());
    EXPECT_EQ(model.root->materials[1].get(), other.get());
}

TEST_F(Merging, MaterialsStillEqualAfterSharingThrow) {
    // Equality that only holds one way: every uniform of `doubled` has its equal in `mixed`, not the reverse.
    auto doubled = test::material(test::format({{Position0, 4}}));
    doubled->uniforms = {floatProperty("a", 0), floatProperty("a", 0)};
    auto mixed = test::material(test::format({{Position0, 4}}));
    mixed->uniforms = {floatProperty("a", 0), floatProperty("a", 5)};
    triangle(mixed);
    triangle(doubled);
    triangle(mixed);
    try {
        model::unifyEqualMaterials(model.root.get());
        FAIL() << "no exception";
    } catch (const kx::ExtException& e) {
        EXPECT_STREQ(e.what(), "There is still equal properties sets.");
        EXPECT_EQ(e.line(), -1);
    }
}

TEST_F(Merging, MergedNodesFollowTheOthersClassByClass) {
    auto skinMaterial = test::material(test::format({{Position0, 3}}));
    auto skin = model.render<model::SkinNode>(skinMaterial, test::vertices({{Position0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}}}),
                                             {0, 1, 2});
    auto a = triangle(material, nullptr, 0);
    a->setName("a");
    a->getProperties() = {floatProperty("p", 1)};
    auto lone = triangle(test::material(test::format({{Position0, 4}})));
    lone->setName("lone");
    auto omni1 = test::make<model::FakeOmniLightsNode>();
    omni1->setMaterial(material);
    omni1->setLights(kx::vector<model::FakeOmniLight>(1));
    omni1->controlNodes[0] = model.top;
    model.root->addRenderNode(omni1);
    auto b = triangle(material, nullptr, 5);
    b->getProperties() = {floatProperty("p", 1)};
    auto omni2 = test::make<model::FakeOmniLightsNode>();
    omni2->setMaterial(material);
    omni2->setLights(kx::vector<model::FakeOmniLight>(1));
    omni2->controlNodes[0] = model.top;
    model.root->addRenderNode(omni2);
    auto water = triangle(material);
    water->setName("water");
    water->getProperties() = {floatProperty("p", 1)};
    water->setWaterMask(3);

    model::mergeRenderNodes(model.root.get());

    const auto nodes = order();
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[0], skin.get());
    const auto* merged = dynamic_cast<const RenderNode*>(nodes[1]);
    ASSERT_TRUE(merged);
    EXPECT_STREQ(merged->getName(), "");
    EXPECT_TRUE(merged->getProperties().empty());
    EXPECT_EQ(merged->getNumFaces(), 2u);
    EXPECT_EQ(merged->parts.size(), 1u);
    EXPECT_EQ(floats(merged->vertices.at(Position0).data)[12], 5.0f);
    EXPECT_EQ(nodes[2], lone.get());
    EXPECT_STREQ(lone->getName(), "lone");
    EXPECT_EQ(nodes[3], water.get());
    EXPECT_EQ(water->waterMask, 3u);
    EXPECT_STREQ(water->getName(), "water");
    const auto* lights = dynamic_cast<const model::FakeOmniLightsNode*>(nodes[4]);
    ASSERT_TRUE(lights);
    EXPECT_EQ(lights->lights.size(), 2u);
    EXPECT_EQ(merged->root, model.root.get());
}

TEST_F(Merging, SwitchesBetweenControlNodesKeepNodesApart) {
    auto visibility = model.child(model.top, test::make<model::ArgVisibilityNode>());
    auto lod = model.child(model.top, test::make<model::LodNode>());
    auto near = model.child(lod, test::make<model::Node>());
    auto far = model.child(lod, test::make<model::Node>());
    auto board = model.child(model.top, test::make<model::BillboardNode>());
    auto b1 = triangle(material, board);
    auto b2 = triangle(material, board);
    auto n = triangle(material, near);
    auto f = triangle(material, far);
    auto hidden = triangle(material, visibility);
    auto shown = triangle(material, model.top);
    auto lines = model.render(material, test::vertices({{Position0, 4, {0, 0, 0, 0, 1, 1, 1, 0}}}), {0, 1}, nullptr, 1);
    auto moreLines = model.render(material, test::vertices({{Position0, 4, {0, 0, 0, 0, 1, 1, 1, 0}}}), {1, 0}, nullptr, 1);

    model::MergeCounters counters;
    const auto groups = model::groupMergeableNodes<RenderNode>(model.root.get(), counters);
    std::vector<std::vector<const RenderNode*>> seen;
    for (const auto& g : groups) {
        seen.emplace_back();
        for (const auto& m : g)
            seen.back().push_back(m.get());
    }
    // Nodes under a billboard accept nobody; the LOD's children refuse each other but not a node above it.
    using G = std::vector<const RenderNode*>;
    EXPECT_EQ(seen, (std::vector<G>{{b1.get()}, {b2.get()}, {n.get(), shown.get()}, {f.get()}, {hidden.get()},
                                    {lines.get(), moreLines.get()}}));
}

TEST_F(Merging, NullMaterialsRefuseLoudly) {
    auto a = triangle(material);
    auto b = triangle(material);
    a->material = nullptr;
    b->material = nullptr;
    try {
        model::mergeRenderNodes(model.root.get());
        FAIL() << "no exception";
    } catch (const kx::ExtException& e) {
        EXPECT_STREQ(e.what(), "Material of render node isn't set.");
    }
}

// The plain grouping the merge must agree with: every candidate against every leader, in order.
template <class T>
std::vector<std::vector<const T*>> referenceGroups(const model::RootNode& root, uint32_t type) {
    std::vector<std::vector<const T*>> groups;
    model::MergeCounters counters;
    for (const auto& entry : root.renderNodes) {
        if (entry->getType() != type)
            continue;
        const T* c = static_cast<const T*>(entry.get());
        bool joined = false;
        for (auto& g : groups) {
            bool water = false;
            if constexpr (std::is_base_of_v<RenderNode, T>)
                water = c->waterMask || g[0]->waterMask;
            if (!water && g[0]->canMergeWith(*c, counters)) {
                g.push_back(c);
                joined = true;
                break;
            }
        }
        if (!joined)
            groups.push_back({c});
    }
    return groups;
}

template <class T>
std::vector<std::vector<const T*>> actualGroups(const model::RootNode& root) {
    model::MergeCounters counters;
    std::vector<std::vector<const T*>> out;
    for (const auto& g : model::groupMergeableNodes<T>(&root, counters)) {
        out.emplace_back();
        for (const auto& m : g)
            out.back().push_back(m.get());
    }
    return out;
}

TEST_F(Merging, GroupsAreThoseOfTheFullScan) {
    std::mt19937 random(17);
    size_t joined = 0, groups = 0;
    for (int round = 0; round < 30; ++round) {
        test::ModelBuilder m;
        std::vector<Ref<model::Node>> controls{m.top};
        for (int i = 0; i < 12; ++i) {
            Ref<model::Node> node;
            switch (random() % 5) {
                case 0: node = test::make<model::ArgVisibilityNode>(); break;
                case 1: node = test::make<model::LodNode>(); break;
                case 2: node = test::make<model::BillboardNode>(); break;
                default: node = test::make<model::Node>(); break;
            }
            controls.push_back(m.child(controls[random() % controls.size()], node));
        }
        std::vector<kx::Ptr<model::PropertiesSet>> materials;
        for (int i = 0; i < 3; ++i) {
            materials.push_back(test::material(test::format({{Position0, 4}, {Color1, 1}})));
            materials.back()->blending = i == 2 ? 1 : 0;
        }
        // 0, 8e-6 and 1.6e-5 apart: equality within 1e-5 is not transitive.
        const float values[] = {0, 8e-6f, 1.6e-5f};
        const auto v = test::vertices({{Position0, 4, {0, 0, 0, 0, 1, 0, 0, 0}}, {Color1, 1, {0, 0}}});
        for (int i = 0; i < 60; ++i) {
            const uint32_t kind = random() % 6 == 0 ? 1 : random() % 10 == 0 ? 4 : 5;
            Ref<RenderNode> node = random() % 3 == 0
                                       ? Ref<RenderNode>(m.render<model::NumberNode>(
                                             materials[random() % 3], v, {0, 1, 0}, controls[random() % controls.size()], kind))
                                       : m.render(materials[random() % 3], v, {0, 1, 0},
                                                  controls[random() % controls.size()], kind);
            if (random() % 2)
                node->getProperties() = {floatProperty("p", values[random() % 3])};
            if (random() % 15 == 0)
                node->setWaterMask(1);
            if (random() % 20 == 0)
                node->parts.push_back(node->parts[0]);
        }
        for (int i = 0; i < 20; ++i) {
            auto lights = test::make<model::FakeOmniLightsNode>();
            lights->setMaterial(materials[random() % 3]);
            lights->setLights(kx::vector<model::FakeOmniLight>(1));
            lights->controlNodes[0] = controls[random() % controls.size()];
            m.root->addRenderNode(lights);
        }
        const auto renderGroups = actualGroups<RenderNode>(*m.root);
        ASSERT_EQ(renderGroups, referenceGroups<RenderNode>(*m.root, 11)) << round;
        for (const auto& g : renderGroups) {
            ++groups;
            joined += g.size() - 1;
        }
        ASSERT_EQ(actualGroups<model::NumberNode>(*m.root), referenceGroups<model::NumberNode>(*m.root, 23))
            << round;
        ASSERT_EQ(actualGroups<model::FakeOmniLightsNode>(*m.root),
                  referenceGroups<model::FakeOmniLightsNode>(*m.root, 19))
            << round;
    }
    // The cases must mix joins and refusals to mean anything.
    EXPECT_GT(joined, 100u);
    EXPECT_GT(groups, 300u);
}

// Property lists whose equality is easy to get wrong when lists are sorted into buckets: each case's nodes, in
// order, share material and control and differ only in properties, and must group as the full scan groups them.
class PropertyMerging : public Merging {
protected:
    template <class P, class V>
    static Ref<model::IProperty> property(const char* name, V value) {
        auto p = test::make<P>();
        p->name = name;
        p->value = value;
        return Ref<model::IProperty>(p);
    }
    static Ref<model::IProperty> keyed(const char* name, std::vector<std::pair<double, float>> keys,
                                       uint32_t argument = 1) {
        auto p = test::make<model::AnimatedFloatProperty>();
        p->name = name;
        p->argument = argument;
        for (const auto& [time, value] : keys)
            p->keys.push_back({time, value});
        return Ref<model::IProperty>(p);
    }
    static Ref<model::IProperty> argument(const char* name, uint32_t number) {
        auto p = test::make<model::ArgumentProperty>();
        p->name = name;
        p->argument = number;
        return Ref<model::IProperty>(p);
    }

    // The groups of the nodes made with these lists, checked against the full scan; the number of groups.
    size_t groupsOf(const std::vector<model::PropertyList>& lists) {
        test::ModelBuilder m;
        for (const auto& list : lists)
            m.render(material, test::vertices({{Position0, 4, {0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}}}), {0, 1, 2})
                ->getProperties() = list;
        const auto groups = actualGroups<RenderNode>(*m.root);
        EXPECT_EQ(groups, referenceGroups<RenderNode>(*m.root, 11));
        return groups.size();
    }
};

TEST_F(PropertyMerging, TrickyEqualitiesGroupAsTheFullScan) {
    const auto f = [](const char* name, float v) { return property<model::FloatProperty>(name, v); };
    const auto u = [](const char* name, uint32_t v) { return property<model::UIntProperty>(name, v); };
    const auto text = [](const char* name, const char* v) { return property<model::StringProperty>(name, v); };
    const auto v4 = [](const char* name, osg::Vec4f v) { return property<model::Vec4fProperty>(name, v); };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<model::PropertyList> lists;
        size_t groups;
    };
    const Case cases[] = {
        {"zero and minus zero", {{f("p", 0.0f)}, {f("p", -0.0f)}}, 1},
        {"NaN equals nothing", {{f("p", nan)}, {f("p", nan)}, {f("p", 0)}, {f("p", 0)}}, 3},
        {"infinity equals nothing", {{f("p", inf)}, {f("p", inf)}, {v4("v", {0, 0, -inf, 0})}}, 3},
        {"order ignored", {{f("a", 1), text("b", "x")}, {text("b", "x"), f("a", 1)}}, 1},
        {"names are case-sensitive", {{f("p", 1)}, {f("P", 1)}, {f("p", 1)}}, 2},
        {"the class is compared", {{f("p", 1)}, {u("p", 1)}, {property<model::Vec2fProperty>("p", osg::Vec2f(1, 1))}}, 3},
        {"within the tolerance, not transitively",
         {{f("p", 0)}, {f("p", 8e-6f)}, {f("p", 1.6e-5f)}, {f("p", 1.6e-5f)}, {f("p", 8e-6f)}}, 2},
        {"texts and whole numbers exactly",
         {{text("s", "a"), u("n", 1)}, {text("s", "a"), u("n", 2)}, {text("s", "A"), u("n", 1)}, {text("s", "a"), u("n", 1)}},
         3},
        {"a leader repeating an entry takes a list of other names",
         {{f("a", 0), f("a", 0)}, {f("a", 0), f("b", 5)}, {f("b", 5), f("a", 0)}}, 1},
        {"a list repeating an entry joins no leader of distinct entries",
         {{f("a", 0), f("b", 5)}, {f("a", 0), f("a", 0)}, {f("a", 0), f("a", 1e-6f)}}, 2},
        {"repeated entries with a NaN", {{f("a", 0), f("a", nan)}, {f("a", 0), f("b", nan)}, {f("a", 0), f("b", 1)}}, 3},
        {"arguments", {{argument("x", 3)}, {argument("x", 3)}, {argument("x", 4)}, {keyed("x", {}, 3)}}, 3},
        {"keys within the tolerance",
         {{keyed("k", {{0, 1}, {10, 2}})}, {keyed("k", {{5e-6, 1}, {10, 2.000005f}})}, {keyed("k", {{0, 1}})},
          {keyed("k", {{0, 1}, {10, 2}}, 2)}, {keyed("k", {{0, 1}, {10.00002, 2}})}},
         4},
        {"large values alike only when equal",
         {{f("p", 1e20f)}, {f("p", std::nextafter(1e20f, 0.0f))}, {f("p", 1e20f)}, {f("p", -3e38f)}, {f("p", -3e38f)}},
         3},
        {"large key times within the tolerance",
         {{keyed("k", {{0x1p36, 0}})}, {keyed("k", {{0x1p36 - 0x1p-17, 0}})}, {keyed("k", {{0x1p37, 0}})},
          {keyed("k", {{0x1p37 - 0x1p-16, 0}})}, {keyed("k", {{0x1p50, 0}})}, {keyed("k", {{0x1p50, 0}})}},
         4},
        {"no properties and one property", {{}, {f("p", 0)}, {}}, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupsOf(c.lists), c.groups) << c.what;
}

// Floats 7e-6 apart, a ladder through many cells of any width above the tolerance, so neighbours within the
// tolerance fall on both sides of an edge; given in a shuffled order, with a second ladder beside them, as vectors
// and as keys. An animated property with hundreds of keys has many floats near some edge at once.
TEST_F(PropertyMerging, FloatLaddersGroupAsTheFullScan) {
    std::mt19937 random(23);
    std::vector<model::PropertyList> lists;
    for (int i = 0; i < 300; ++i) {
        const float step = 7e-6f * float(i);
        lists.push_back({floatProperty("p", 0.25f + step), floatProperty("q", float(i / 50))});
        lists.push_back({property<model::Vec3fProperty>("v", osg::Vec3f(step, -step, 3.0f + 0.5f * step))});
        lists.push_back({keyed("k", {{1.0 + step, 0.5f * step}, {2.0, 1.0f + step}})});
    }
    std::shuffle(lists.begin(), lists.end(), random);
    std::vector<std::pair<double, float>> many;
    for (int k = 0; k < 400; ++k)
        many.push_back({k * 0.37, float(k) * 0.013f});
    for (int i = 0; i < 6; ++i) {
        for (auto& [time, value] : many)
            value += 4e-6f;
        lists.push_back({keyed("many", many)});
    }
    const size_t groups = groupsOf(lists);
    EXPECT_GT(groups, 100u);
    EXPECT_LT(groups, lists.size() * 2 / 3);
}

class NumberMerging : public Merging {
protected:
    Ref<model::NumberNode> number(Ref<model::Node> control, uint32_t damage, std::vector<float> slots,
                                  std::vector<model::NumberDigit> digits) {
        std::vector<float> positions;
        for (size_t i = 0; i < slots.size(); ++i)
            positions.insert(positions.end(), {float(i), 0, 0, 0});
        model::Vertices v;
        v[Position0].size = 4;
        v[Position0].data.assign(positions.begin(), positions.end());
        v[Color1].size = 1;
        v[Color1].data.assign(slots.begin(), slots.end());
        std::vector<uint32_t> indices;
        for (uint32_t i = 0; i < slots.size(); ++i)
            indices.push_back(i);
        auto node = model.render<model::NumberNode>(digitMaterial, v, indices, control);
        node->parts[0].damageArgument = damage;
        node->digits = {kx::vector<model::NumberDigit>(digits.begin(), digits.end())};
        return node;
    }

    kx::Ptr<model::PropertiesSet> digitMaterial = test::material(test::format({{Position0, 4}, {Color1, 1}}));
};

TEST_F(NumberMerging, SameControlSharesAPartAndShiftsSlots) {
    auto other = model.child(model.top, test::make<model::Node>());
    number(model.top, 7, {0, 1, 1}, {{1, 0, 2, 0}, {3, 0, 4, 0}});
    number(model.top, 7, {0, 0, 1}, {{5, 0, 6, 0}, {7, 0, 8, 0}});
    number(other, 7, {1, 0, 0}, {{9, 0, 10, 0}, {11, 0, 12, 0}});
    model::mergeRenderNodes(model.root.get());
    ASSERT_EQ(model.root->renderNodes.size(), 1u);
    const auto& merged = static_cast<const model::NumberNode&>(*model.root->renderNodes[0]);
    ASSERT_EQ(merged.parts.size(), 2u);
    EXPECT_EQ(merged.parts[0].damageArgument, 7u);
    EXPECT_EQ(merged.parts[1].controlNode.get(), other.get());
    ASSERT_EQ(merged.digits.size(), 2u);
    EXPECT_EQ(merged.digits[0].size(), 4u);
    EXPECT_EQ(merged.digits[0][2].argument0, 5u);
    EXPECT_EQ(merged.digits[1].size(), 2u);
    EXPECT_EQ(floats(merged.vertices.at(Color1).data), (std::vector<float>{0, 1, 1, 2, 2, 3, 1, 0, 0}));
    const auto w = floats(merged.vertices.at(Position0).data);
    EXPECT_EQ((std::vector<float>{w[3], w[15], w[27], w[35]}), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(list(merged.indexData.indices), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(merged.material.get(), digitMaterial.get());
}

TEST_F(NumberMerging, WithoutOneFloatSlotsNothingMerges) {
    digitMaterial->vertexFormat[Color1] = 2;
    auto a = number(model.top, 7, {}, {});
    auto b = number(model.top, 7, {}, {});
    a->vertices = b->vertices = test::vertices({{Position0, 4, {0, 0, 0, 0}}, {Color1, 2, {0, 0}}});
    a->indexData.indices = b->indexData.indices = {0, 0, 0};
    model::mergeRenderNodes(model.root.get());
    EXPECT_EQ(order(), (std::vector<const model::BaseRenderNode*>{a.get(), b.get()}));
}

TEST_F(NumberMerging, AMemberWithoutPartsThrows) {
    auto a = number(model.top, 7, {0}, {});
    auto b = number(model.top, 7, {0}, {});
    b->parts.clear();
    try {
        model::NumberNode::merge({a, b});
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "invalid vector subscript");
    }
}

}  // namespace
