/*
 * Tests how the root node's render and shell lists are maintained: removeFromRenderList for one
 * node and for a batch, and the passes that drop faceless render nodes and empty shells. The
 * fixture's order() copies the root's render list as raw pointers, so two list states compare with
 * a single EXPECT_EQ.
 */
#include <gtest/gtest.h>

#include <random>

#include "model_builders.h"
#include "utils/root_lists.h"

namespace {

using model::Position0;

class RootLists : public ::testing::Test {
protected:
    std::vector<const model::BaseRenderNode*> order() const {
        std::vector<const model::BaseRenderNode*> out;
        for (const auto& n : model.root->renderNodes)
            out.push_back(n.get());
        return out;
    }

    test::ModelBuilder model;
    // Nodes a test creates before pushing them, possibly more than once, into the root's render
    // list.
    kx::vector<model::Ref<model::RenderNode>> nodes;
};

TEST_F(RootLists, RemovalMovesTheLastEntryIntoEachFreedSlot) {
    for (int i = 0; i < 4; ++i)
        nodes.push_back(test::make<model::RenderNode>());
    auto& list = model.root->renderNodes;
    // a b a c a d: the first a takes d; the second a takes the last a, which goes again, and then c.
    for (int i : {0, 1, 0, 2, 0, 3})
        list.push_back(nodes[i]);
    model::removeFromRenderList(model.root.get(), nodes[0].get());
    EXPECT_EQ(order(), (std::vector<const model::BaseRenderNode*>{nodes[3].get(), nodes[1].get(), nodes[2].get()}));
}

TEST_F(RootLists, RemovingManyAtOnceEqualsRemovingEachInTurn) {
    // The fixed seed makes every round reproducible. A round's list and removal set may be empty,
    // may hold duplicates, and may name nodes the list lacks.
    std::mt19937 random(5);
    for (int i = 0; i < 12; ++i)
        nodes.push_back(test::make<model::RenderNode>());
    for (int round = 0; round < 200; ++round) {
        kx::vector<model::Ref<model::BaseRenderNode>> start;
        const size_t n = random() % 30;
        for (size_t i = 0; i < n; ++i)
            start.push_back(nodes[random() % nodes.size()]);
        kx::vector<const model::BaseRenderNode*> removed;
        for (size_t i = random() % 10; i > 0; --i)
            removed.push_back(nodes[random() % nodes.size()].get());

        // Both passes start from the same copy, so any difference in the result comes from
        // removing one by one rather than all at once.
        model.root->renderNodes = start;
        for (const auto* node : removed)
            model::removeFromRenderList(model.root.get(), node);
        const auto oneByOne = order();
        model.root->renderNodes = start;
        model::removeFromRenderList(model.root.get(), removed);
        ASSERT_EQ(order(), oneByOne) << round;
    }
}

TEST_F(RootLists, FacelessRenderNodesAndEmptyShellsAreDroppedInOrder) {
    auto material = test::material(test::format({{Position0, 3}}));
    const auto v = test::vertices({{Position0, 3, {0, 0, 0, 1, 0, 0, 0, 1, 0}}});
    auto a = model.render(material, v, {0, 1, 2});
    // Two indices make no face, so this node is dropped; the same indices with the extra argument
    // 1 are kept.
    model.render(material, v, {0, 1});
    auto lines = model.render(material, v, {0, 1}, nullptr, 1);
    auto b = model.render(material, v, {2, 1, 0});
    auto full = model.shell(v, {0, 1, 2});
    // A shell with no indices is empty and goes; the one with a triangle stays.
    model.shell(v, {});
    model::removeFacelessRenderNodes(model.root.get());
    model::removeEmptyShellNodes(model.root.get());
    // Unlike removeFromRenderList, these passes keep the survivors in their original order, as the
    // expected a, lines, b shows.
    EXPECT_EQ(order(), (std::vector<const model::BaseRenderNode*>{a.get(), lines.get(), b.get()}));
    ASSERT_EQ(model.root->shellNodes.size(), 1u);
    EXPECT_EQ(model.root->shellNodes[0].get(), full.get());
}

}  // namespace
