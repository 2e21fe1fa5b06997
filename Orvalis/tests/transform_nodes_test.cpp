/*
 * Checks how transform-family nodes start out and how they clone. A new transform has an identity
 * matrix and no properties. A new billboard has exactly one `__VERSION__` property with value 1
 * and all settings zeroed. Clones must carry settings and matrices across, and the billboard's
 * clone must hold the same property entry as its source. The list-holding nodes (LOD ranges and
 * number-root digits) must give each clone its own list.
 */
#include <gtest/gtest.h>

#include "nodes/lod_node.h"
#include "nodes/transform_node.h"
#include "test_nodes.h"

namespace {

TEST(TransformNodes, NewTransformAndBillboardState) {
    auto transform = test::make<model::TransformNode>();
    EXPECT_TRUE(transform->matrix.isIdentity());
    EXPECT_TRUE(transform->getProperties().empty());

    auto billboard = test::make<model::BillboardNode>();
    ASSERT_EQ(billboard->getProperties().size(), 1u);
    auto version = model::getProperty<model::UIntProperty>(billboard->getProperties(), "__VERSION__");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->value, 1u);
    EXPECT_EQ(billboard->firstSetting, 0u);
    EXPECT_EQ(billboard->secondSetting, 0u);
    EXPECT_EQ(billboard->vectorSetting, osg::Vec3d(0, 0, 0));
}

TEST(TransformNodes, BillboardCloneSharesItsVersionPropertyAndCopiesSettings) {
    auto billboard = test::make<model::BillboardNode>();
    billboard->firstSetting = 3;
    billboard->vectorSetting.set(1, 2, 3);
    billboard->matrix = osg::Matrixd::translate(1, 1, 1);
    // The clone is compared below entry by entry. For the property, `getProperties()[0]` is
    // compared as a reference, so the copy is expected to hold the source's own property object
    // rather than a new one.
    model::Ref<model::INode> copy = billboard->clone();
    auto* typed = dynamic_cast<model::BillboardNode*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->firstSetting, 3u);
    EXPECT_EQ(typed->vectorSetting, osg::Vec3d(1, 2, 3));
    EXPECT_EQ(typed->matrix, billboard->matrix);
    ASSERT_EQ(typed->getProperties().size(), 1u);
    EXPECT_EQ(typed->getProperties()[0], billboard->getProperties()[0]);
}

TEST(TransformNodes, BoneMatricesAndCopies) {
    auto bone = test::make<model::Bone>();
    EXPECT_TRUE(bone->getInverseBindMatrix().isIdentity());
    const model::IBone& part = *bone;
    // `local` is bound by reference through the `IBone` interface before the matrix changes. The
    // later check passes only if `getLocalMatrix` hands back the bone's own `matrix` field and not
    // a snapshot of it.
    const osg::Matrixd& local = part.getLocalMatrix();
    bone->matrix = osg::Matrixd::translate(1, 2, 3);
    EXPECT_EQ(local, osg::Matrixd::translate(1, 2, 3));

    osg::Matrixd inverse;
    // Entries run 0.5*i - 3, from -3 up to 4.5. This gives a matrix unlike identity or any simple
    // transform, so a default or recomputed inverse would fail the equality checks.
    for (int i = 0; i < 16; ++i)
        inverse.ptr()[i] = 0.5 * i - 3.0;
    bone->setInverseBindMatrix(inverse);
    EXPECT_EQ(bone->getInverseBindMatrix(), inverse);

    model::Ref<model::INode> copy = bone->clone();
    auto* copied = dynamic_cast<model::Bone*>(copy.get());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->getInverseBindMatrix(), inverse);
    EXPECT_EQ(copied->getLocalMatrix(), bone->matrix);
    // `getNode()` on the copy must return the copy itself, not the bone it was cloned from.
    EXPECT_EQ(copied->getNode(), copied);
}

TEST(TransformNodes, ListNodesStartEmptyAndCopyTheirLists) {
    auto lod = test::make<model::LodNode>();
    EXPECT_TRUE(lod->getRanges().empty());
    lod->getRanges().push_back({1.0, 100.0});
    auto root = test::make<model::TmpNumberRoot>();
    EXPECT_TRUE(root->getDigits().empty());
    root->getDigits().push_back({5, 1.0f, model::kNoArgument, 0.0f});

    model::Ref<model::INode> lodCopy = lod->clone();
    model::Ref<model::INode> rootCopy = root->clone();
    // The source's range is edited only after cloning. The copy must still read 100, which shows
    // that `clone` took its own copy of the range list.
    lod->getRanges()[0].farSquared = 4.0;
    const auto& ranges = static_cast<model::LodNode&>(*lodCopy).getRanges();
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].farSquared, 100.0);
    const auto& digits = static_cast<model::TmpNumberRoot&>(*rootCopy).getDigits();
    ASSERT_EQ(digits.size(), 1u);
    EXPECT_EQ(digits[0].argument0, 5u);
}

}  // namespace
