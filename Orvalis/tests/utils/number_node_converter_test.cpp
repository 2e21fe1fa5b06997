/*
 * Tests `numberNodeConverter`. It gathers the render nodes controlled by each `TmpNumberRoot` and
 * merges them into one `NumberNode` on the root list, controlled by the number root's parent. It
 * then unlinks the number root. `NumberScene` builds a root whose transform root holds one number
 * root with three digit records. Its `digit` adds quads offset in x by the render list's current
 * length, so merged positions can be traced back to their sources. The tests cover the merged
 * geometry, the material copy, record order, several number roots, each error message, and the
 * `findNumberRoot` and `appendIndices` helpers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "../test_meshes.h"
#include "../test_nodes.h"
#include "kx/exception.h"
#include "nodes/lod_node.h"
#include "nodes/root_node.h"
#include "utils/number_node_converter.h"

namespace {

using model::Color1;
using model::Node;
using model::NumberNode;
using model::Position0;
using model::Ref;
using model::RenderNode;
using test::floats;

// Fills `argument0` and `argument1` with argument and argument + 1; for example, `record(5)` gives
// 5 and 6.
model::NumberDigit record(uint32_t argument) { return {argument, 0.5f, argument + 1, 2.0f}; }

// group -> numbers (a number root with three records) beside the mesh `other`.
struct NumberScene {
    NumberScene() {
        group = test::make<Node>();
        root->setTransformRoot(group);
        group->insert(numbers, nullptr);
        numbers->getDigits() = {record(1), record(3), record(5)};
    }

    // A quad of four vertices (two triangles) whose x coordinates start at x0.
    Ref<RenderNode> digit(const Ref<Node>& control, const model::MaterialPtr& m = {}) {
        auto node = test::make<RenderNode>();
        node->setMaterial(m ? m : material);
        model::Vertices vertices;
        // `x0` counts the render nodes already added, so the n-th digit added spans x from n to n
        // + 1.
        const float x0 = static_cast<float>(root->renderNodes.size());
        vertices[Position0] = {{x0, 0, 0, 0, x0 + 1, 0, 0, 0, x0 + 1, 1, 0, 0, x0, 1, 0, 0}, 4};
        node->setGeometry(vertices, model::Indices(5, {0, 1, 2, 0, 2, 3}));
        node->setControlNode(0, control);
        // Every digit carries damage argument 7 in slot 0, and the merged node's part is expected
        // to keep it.
        node->setDamageArgument(0, 7);
        root->addRenderNode(node);
        return node;
    }

    // Runs the converter and returns the `ExtException` message, or the text "no exception", so
    // that cases compare plain strings.
    std::string failure() {
        try {
            model::numberNodeConverter(root.get());
        } catch (const kx::ExtException& e) {
            return e.what();
        }
        return "no exception";
    }

    Ref<model::RootNode> root = test::make<model::RootNode>();
    Ref<Node> group;
    Ref<model::TmpNumberRoot> numbers = test::make<model::TmpNumberRoot>();
    kx::Ptr<model::PropertiesSet> material = test::material(test::format({{Position0, 4}}));
};

class NumberConverterTest : public ::testing::Test, public NumberScene {};

// Concatenates the Position0 data of the given nodes in order, giving the expected merged position
// stream.
std::vector<float> joined(std::initializer_list<Ref<RenderNode>> nodes) {
    std::vector<float> all;
    for (const auto& node : nodes) {
        const auto& data = node->getVertices().getAttribute(Position0).data;
        all.insert(all.end(), data.begin(), data.end());
    }
    return all;
}

TEST_F(NumberConverterTest, ModelWithoutNumberRootsIsLeftAlone) {
    auto a = digit(group), b = digit(group);
    // The number root has no digit under it, so the converter reports false, the list is untouched
    // and the number root stays under `group`.
    EXPECT_FALSE(model::numberNodeConverter(root.get()));
    ASSERT_EQ(root->renderNodes.size(), 2u);
    EXPECT_EQ(root->renderNodes[0], a);
    EXPECT_EQ(root->renderNodes[1], b);
    EXPECT_EQ(numbers->getParent(), group.get());
}

TEST_F(NumberConverterTest, DigitsBecomeOneNumberNodeOnTheNumberRootsParent) {
    material->setName("lcd");
    auto a = digit(group);
    auto d1 = digit(numbers);
    auto b = digit(group);
    auto d2 = digit(numbers);
    auto d3 = digit(numbers);
    // Traced with the number node N appended first: the list is [a, d1, b, d2, d3, N]. d1's slot
    // takes N, d2's slot takes d3, and d3 is then last and is dropped, leaving [a, N, b].
    ASSERT_TRUE(model::numberNodeConverter(root.get()));

    // Each removed digit takes the list's last entry into its place.
    ASSERT_EQ(root->renderNodes.size(), 3u);
    EXPECT_EQ(root->renderNodes[0], a);
    EXPECT_EQ(root->renderNodes[2], b);
    auto* number = dynamic_cast<NumberNode*>(root->renderNodes[1].get());
    ASSERT_TRUE(number);
    EXPECT_EQ(number->root, root.get());
    // The number root is unlinked, and `group` is left with no children.
    EXPECT_FALSE(numbers->getParent());
    EXPECT_FALSE(group->getFirstChild());

    ASSERT_EQ(number->parts.size(), 1u);
    EXPECT_EQ(number->parts[0].controlNode, group);
    EXPECT_EQ(number->parts[0].damageArgument, 7u);
    ASSERT_EQ(number->digits.size(), 1u);
    ASSERT_EQ(number->digits[0].size(), 3u);
    // Records come across in order: the middle one, `record(3)`, has `argument0` 3, and the last,
    // `record(5)`, has `argument1` 6.
    EXPECT_EQ(number->digits[0][1].argument0, 3u);
    EXPECT_EQ(number->digits[0][2].argument1, 6u);

    // Three quads of four vertices make 12. Color1 holds each vertex's digit index: 0, 1 or 2.
    EXPECT_EQ(number->getVertices().getVertexCount(), 12u);
    EXPECT_EQ(floats(number->getVertices().getAttribute(Color1).data),
              (std::vector<float>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
    EXPECT_EQ(floats(number->getVertices().getAttribute(Position0).data),
              joined({d1, d2, d3}));
    EXPECT_EQ(number->getIndices().kind, 5u);
    // Later digits' indices are shifted by the vertex count before them: +4 for the second quad
    // and +8 for the third.
    EXPECT_EQ(std::vector<uint32_t>(number->getIndices().indices.begin(), number->getIndices().indices.end()),
              (std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7, 8, 9, 10, 8, 10, 11}));

    // The number node's material is its own copy with the digit slot in its format.
    auto* own = dynamic_cast<model::PropertiesSet*>(number->material.get());
    ASSERT_TRUE(own);
    EXPECT_NE(own, material.get());
    EXPECT_EQ(own->name, "lcd");
    EXPECT_EQ(own->vertexFormat[Color1], 1);
    EXPECT_EQ(own->vertexFormat[Position0], 4);
    // The shared source material's Color1 slot must still be 0 after the merge.
    EXPECT_EQ(material->vertexFormat[Color1], 0);
}

TEST_F(NumberConverterTest, EachNumberRootGivesItsOwnNumberNodeInFirstSeenOrder) {
    auto second = test::make<model::TmpNumberRoot>();
    auto lod = test::make<model::LodNode>();
    group->insert(lod, nullptr);
    lod->insert(second, nullptr);
    second->getDigits() = {record(9)};
    // The render list gets second's digit, then numbers' three digits, so numbers' node gathers 12
    // vertices.
    digit(second);
    digit(numbers);
    digit(numbers);
    digit(numbers);
    ASSERT_TRUE(model::numberNodeConverter(root.get()));
    // Appended as [second's, numbers'] behind the four digits; removing the first digit moves the last in.
    ASSERT_EQ(root->renderNodes.size(), 2u);
    EXPECT_EQ(root->renderNodes[0]->getControlNode(0), group);
    // second's node is controlled by `lod`, which is second's parent.
    EXPECT_EQ(root->renderNodes[1]->getControlNode(0), lod);
    EXPECT_EQ(static_cast<NumberNode&>(*root->renderNodes[1]).digits[0][0].argument0, 9u);
    EXPECT_EQ(static_cast<NumberNode&>(*root->renderNodes[0]).getVertices().getVertexCount(), 12u);
    EXPECT_FALSE(lod->getFirstChild());
}

TEST_F(NumberConverterTest, Failures) {
    struct Case {
        std::string name;
        std::function<void(NumberScene&)> build;
        std::string message;
    };
    // Digit-group problems report "Can't merge digits." A skin or a number node controlled by the
    // number root is rejected as not a plain render node. A digit under a child of the number root
    // fails the childfree check, and a two-part digit fails the control-node count.
    const Case cases[] = {
        {"nine digits",
         [](NumberScene& t) {
             for (int i = 0; i < 9; ++i)
                 t.digit(t.numbers);
             t.numbers->getDigits().resize(9);
         },
         "Can't merge digits."},
        {"three digits, two records",
         [](NumberScene& t) {
             for (int i = 0; i < 3; ++i)
                 t.digit(t.numbers);
             t.numbers->getDigits().resize(2);
         },
         "Can't merge digits."},
        {"digits of two materials",
         [](NumberScene& t) {
             t.digit(t.numbers);
             t.digit(t.numbers, test::material(test::format({{Position0, 4}})));
             t.digit(t.numbers);
         },
         "Can't merge digits."},
        {"a digit of lines",
         [](NumberScene& t) {
             t.digit(t.numbers);
             t.digit(t.numbers)->getIndices().kind = 1;
             t.digit(t.numbers);
         },
         "Can't merge digits."},
        {"a digit whose vertices do not fit the others",
         [](NumberScene& t) {
             t.digit(t.numbers);
             // A normal stream of 12 zeros (four three-float normals) makes this digit's vertex
             // layout differ from its neighbours.
             t.digit(t.numbers)->getVertices()[model::Normal0] = {kx::vector<float>(12, 0.0f), 3};
             t.digit(t.numbers);
         },
         "Can't merge digits."},
        {"a skin under the number root",
         [](NumberScene& t) {
             auto bone = test::make<model::Bone>(osg::Matrixd());
             t.numbers->insert(bone, nullptr);
             auto skin = test::make<model::SkinNode>();
             skin->setBoneCount(1);
             skin->setControlNode(0, bone);
             t.root->addRenderNode(skin);
         },
         "Only render nodes can be digits."},
        {"a number node under the number root",
         [](NumberScene& t) {
             auto number = test::make<NumberNode>();
             number->setControlNode(0, t.numbers);
             t.root->addRenderNode(number);
         },
         "Only render nodes can be digits."},
        {"a number root with a child",
         [](NumberScene& t) {
             auto child = test::make<Node>();
             t.numbers->insert(child, nullptr);
             t.digit(child);
         },
         "TmpNumberRoot must be childfree."},
        {"a digit with two parts",
         [](NumberScene& t) {
             auto d = t.digit(t.numbers);
             d->parts.push_back(d->parts[0]);
         },
         "Number of control nodes must be == 1."},
    };
    for (const Case& c : cases) {
        // A fresh scene is built per case, because each build changes the tree and the render
        // list.
        NumberScene t;
        c.build(t);
        EXPECT_EQ(t.failure(), c.message) << c.name;
    }
}

TEST_F(NumberConverterTest, MergeDigitsNeedsAFreshNodeOfOnePart) {
    kx::vector<Ref<RenderNode>> group{digit(numbers), digit(numbers), digit(numbers)};
    auto number = test::make<NumberNode>();
    // A new `NumberNode` given an extra part is refused. Cut back to one part, the same three
    // digits merge.
    number->parts.push_back({});
    EXPECT_FALSE(number->mergeDigits(group, numbers->getDigits()));
    number->parts.resize(1);
    EXPECT_TRUE(number->mergeDigits(group, numbers->getDigits()));
}

TEST(NumberConverterHelpers, FindNumberRoot) {
    test::TreeGuard guard;
    auto top = guard.keep(test::make<Node>());
    auto outer = test::make<model::TmpNumberRoot>();
    auto inner = test::make<model::TmpNumberRoot>();
    auto leaf = test::make<Node>();
    top->insert(outer, nullptr);
    outer->insert(inner, nullptr);
    inner->insert(leaf, nullptr);
    // With the flag true the search includes the start node, so leaf finds inner and inner finds
    // itself. With false it begins at the parent, so inner finds outer and outer finds nothing.
    EXPECT_EQ(model::utils::findNumberRoot(leaf.get(), true), inner);
    EXPECT_EQ(model::utils::findNumberRoot(inner.get(), true), inner);
    EXPECT_EQ(model::utils::findNumberRoot(inner.get(), false), outer);
    EXPECT_FALSE(model::utils::findNumberRoot(outer.get(), false));
    // A null start gives no result.
    EXPECT_FALSE(model::utils::findNumberRoot(nullptr, true));
}

TEST(NumberConverterHelpers, AppendIndices) {
    model::Indices target(5, {0, 1, 2});
    // Appended indices are offset by 10, so {2, 1, 0} becomes {12, 11, 10}.
    EXPECT_TRUE(model::utils::appendIndices(target, 10, model::Indices(5, {2, 1, 0})));
    EXPECT_EQ(std::vector<uint32_t>(target.indices.begin(), target.indices.end()),
              (std::vector<uint32_t>{0, 1, 2, 12, 11, 10}));
    // Indices of another kind are refused and the target keeps its six entries.
    EXPECT_FALSE(model::utils::appendIndices(target, 10, model::Indices(1, {0, 1})));
    EXPECT_EQ(target.indices.size(), 6u);
}

}  // namespace
