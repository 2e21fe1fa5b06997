/*
 * Tests the checks that decide whether number nodes, or groups of digit render nodes, may be
 * merged. The fixture builds a fixed tree with a plain group, a LOD node and a visibility node
 * under `top`. `mesh` gives each node three four-float positions, a Color1 stream when the format
 * asks for one float of it, and indices of a chosen kind. `NumberNode::canMergeWith` is probed
 * case by case, with each refusal matched to the single `MergeCounters` slot it bumps, or to none.
 * `canMergeDigits` is checked against digit and record counts, control nodes, materials, parts and
 * index kinds.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "../test_meshes.h"
#include "../test_nodes.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/lod_node.h"
#include "nodes/render_node.h"
#include "properties.h"
#include "utils/digit_merge.h"

namespace {

using model::Color1;
using model::MergeCounters;
using model::NumberNode;
using model::Position0;
using model::Ref;
using model::RenderNode;

// top -> group -> a, b; top -> lod -> l1, l2; top -> vis -> v.
class NumberMergeTest : public ::testing::Test {
protected:
    // Member initialisers have already created a, b, l1, l2 and v before this body runs, so it
    // only links them under their parents.
    NumberMergeTest() {
        top = guard.keep(test::make<model::Node>());
        auto group = test::make<model::Node>();
        top->insert(group, nullptr);
        group->insert(a, nullptr);
        group->insert(b, nullptr);
        auto lod = test::make<model::LodNode>();
        top->insert(lod, nullptr);
        lod->insert(l1, nullptr);
        lod->insert(l2, nullptr);
        auto vis = test::make<model::ArgVisibilityNode>();
        top->insert(vis, nullptr);
        vis->insert(v, nullptr);
    }

    template <class T>
    Ref<T> mesh(const Ref<model::Node>& control, const model::MaterialPtr& m, uint32_t kind = 5) {
        auto node = test::make<T>();
        node->setMaterial(m);
        const auto* set = static_cast<const model::PropertiesSet*>(m.get());
        model::Vertices vertices;
        // Twelve floats at four per vertex give three vertices, which matches the Position0 width
        // of 4 in both materials.
        vertices[Position0] = {{0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, 4};
        // A Color1 stream is added only when the format asks for exactly one float, so formats
        // with 0 or 2 get no Color1 data.
        if (set->vertexFormat[Color1] == 1)
            vertices[Color1] = {{0, 0, 0}, 1};
        // `kind` defaults to 5. The refusal case names treat kind 1 as a line list against this
        // default.
        node->setGeometry(vertices, model::Indices(kind, {0, 1, 2}));
        node->setControlNode(0, control);
        return node;
    }

    test::TreeGuard guard;
    Ref<model::Node> top;
    Ref<model::Node> a = test::make<model::Node>(), b = test::make<model::Node>();
    Ref<model::Node> l1 = test::make<model::Node>(), l2 = test::make<model::Node>();
    Ref<model::Node> v = test::make<model::Node>();
    kx::Ptr<model::PropertiesSet> numberMaterial = test::material(test::format({{Position0, 4}, {Color1, 1}}));
    kx::Ptr<model::PropertiesSet> digitMaterial = test::material(test::format({{Position0, 4}}));
    MergeCounters counters;
};

// Flattens the counter array so a whole state can be compared at once; the tests expect eight
// slots.
std::vector<uint32_t> counts(const MergeCounters& c) { return {std::begin(c.counts), std::end(c.counts)}; }

TEST_F(NumberMergeTest, NumberNodesMergeUnderOneGroup) {
    auto first = mesh<NumberNode>(a, numberMaterial);
    auto second = mesh<NumberNode>(b, numberMaterial);
    // Both nodes share the material, have one part each, and sit under the plain group, so merging
    // is allowed and no counter moves.
    EXPECT_TRUE(first->canMergeWith(*second, counters));
    EXPECT_TRUE(mesh<NumberNode>(a, numberMaterial)->canMergeWith(*first, counters));
    EXPECT_EQ(counts(counters), std::vector<uint32_t>(8, 0));
}

TEST_F(NumberMergeTest, NumberNodeRefusalsAndTheirCounters) {
    struct Case {
        std::string name;
        std::function<void(Ref<NumberNode>& leader, Ref<NumberNode>& other)> change;
        int counter;  // -1: refused without a count
    };
    // Expected slots: 0 for an equal but separate material object, 2 for extra properties, 3 for a
    // different index kind, 5 for a visibility node on the path, and 6 for a LOD node as common
    // parent. The same-node case and the two-part cases refuse without touching any slot.
    const Case cases[] = {
        {"same node", [](auto& l, auto& o) { o = l; }, -1},
        {"two parts", [](auto&, auto& o) { o->parts.push_back(o->parts[0]); }, -1},
        {"leader has two parts", [](auto& l, auto&) { l->parts.push_back(l->parts[0]); }, -1},
        {"equal but distinct material",
         [](auto&, auto& o) { o->setMaterial(kx::Ptr<model::PropertiesSet>(new model::PropertiesSet(
                                  static_cast<const model::PropertiesSet&>(*o->material)))); },
         0},
        {"other properties",
         [](auto&, auto& o) {
             o->getProperties().push_back(model::ClassRegistry::instance().create<model::FloatProperty>("k", 1.0f));
         },
         2},
        {"line list against triangle list", [](auto&, auto& o) { o->getIndices().kind = 1; }, 3},
        {"visibility above the other", [&](auto&, auto& o) { o->setControlNode(0, v); }, 5},
        {"common parent is a LOD", [&](auto& l, auto& o) { l->setControlNode(0, l1); o->setControlNode(0, l2); },
         6},
    };
    for (const Case& c : cases) {
        // Counters are fresh for each case, so exactly one slot, or none, can be checked.
        MergeCounters seen;
        auto leader = mesh<NumberNode>(a, numberMaterial);
        auto other = mesh<NumberNode>(b, numberMaterial);
        c.change(leader, other);
        EXPECT_FALSE(leader->canMergeWith(*other, seen)) << c.name;
        std::vector<uint32_t> expected(8, 0);
        if (c.counter >= 0)
            expected[c.counter] = 1;
        EXPECT_EQ(counts(seen), expected) << c.name;
    }
}

TEST_F(NumberMergeTest, NumberNodesWithoutOneFloatColor1AreNeverMerged) {
    // Color1 widths of 0 and 2 are both refused. The final check shows these refusals count
    // nothing.
    for (uint8_t size : {0, 2}) {
        auto m = test::material(test::format({{Position0, 4}, {Color1, size}}));
        auto leader = mesh<NumberNode>(a, m);
        auto other = mesh<NumberNode>(b, m);
        EXPECT_FALSE(leader->canMergeWith(*other, counters)) << int(size);
    }
    auto bare = test::make<NumberNode>();
    // Two nodes with no material are refused rather than throwing.
    EXPECT_FALSE(bare->canMergeWith(*test::make<NumberNode>(), counters));  // no material at all
    EXPECT_EQ(counts(counters), std::vector<uint32_t>(8, 0));
}

TEST_F(NumberMergeTest, DigitsOfOneMaterialAndControlMerge) {
    kx::vector<Ref<RenderNode>> digits;
    for (int i = 0; i < 8; ++i)
        digits.push_back(mesh<RenderNode>(a, digitMaterial));
    // Eight digits with eight records is accepted; the nine-digit case below is refused.
    EXPECT_TRUE(model::canMergeDigits(digits, kx::vector<model::NumberDigit>(8)));
    // A lone digit with one record is also accepted.
    digits.resize(1);
    EXPECT_TRUE(model::canMergeDigits(digits, kx::vector<model::NumberDigit>(1)));
}

TEST_F(NumberMergeTest, DigitGroupsThatCannotMerge) {
    struct Case {
        std::string name;
        std::function<void(kx::vector<Ref<RenderNode>>& digits, kx::vector<model::NumberDigit>& records)> change;
    };
    // Each case breaks one rule of an otherwise accepted group of three digits. The rules are:
    // digit count between one and eight, records equal to digits, one control node, one material
    // object, one part, the default index kind, and no Color1 already in the format.
    const Case cases[] = {
        {"no digit", [](auto& d, auto& r) { d.clear(); r.clear(); }},
        {"nine digits",
         [&](auto& d, auto& r) {
             while (d.size() < 9)
                 d.push_back(mesh<RenderNode>(a, digitMaterial));
             r.resize(9);
         }},
        {"fewer records than digits", [](auto&, auto& r) { r.pop_back(); }},
        {"more records than digits", [](auto&, auto& r) { r.emplace_back(); }},
        {"a digit under another control node", [&](auto& d, auto&) { d[2]->setControlNode(0, b); }},
        {"a digit with an equal but distinct material",
         [&](auto& d, auto&) { d[1]->setMaterial(kx::Ptr<model::PropertiesSet>(new model::PropertiesSet(*digitMaterial))); }},
        {"a digit with two parts", [](auto& d, auto&) { d[1]->parts.push_back(d[1]->parts[0]); }},
        {"a digit of lines", [](auto& d, auto&) { d[2]->getIndices().kind = 1; }},
        {"material already carries COLOR1", [&](auto&, auto&) { digitMaterial->vertexFormat[Color1] = 1; }},
    };
    for (const Case& c : cases) {
        // `digitMaterial` is shared across cases and the last case changes it, so Color1 is reset
        // before each group is built.
        digitMaterial->vertexFormat[Color1] = 0;
        kx::vector<Ref<RenderNode>> digits{mesh<RenderNode>(a, digitMaterial), mesh<RenderNode>(a, digitMaterial),
                                           mesh<RenderNode>(a, digitMaterial)};
        kx::vector<model::NumberDigit> records(3);
        c.change(digits, records);
        EXPECT_FALSE(model::canMergeDigits(digits, records)) << c.name;
    }
}

TEST_F(NumberMergeTest, FirstDigitWithoutPartsThrows) {
    kx::vector<Ref<RenderNode>> digits{mesh<RenderNode>(a, digitMaterial)};
    // With the first digit's parts emptied, `canMergeDigits` is expected to throw
    // `std::out_of_range` with the exact message below, not return false.
    digits[0]->parts.clear();
    try {
        model::canMergeDigits(digits, kx::vector<model::NumberDigit>(1));
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "Call front() on empty vector.");
    }
}

}  // namespace
