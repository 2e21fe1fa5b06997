/*
 * Tests the ClassRegistry, which creates objects by class name or by type, clones them and keeps a
 * list of live objects. Every object it creates records the registry as owner, starts with one
 * reference held by the returned Ref and appears once in liveObjects. Releasing the last Ref
 * removes the object from the list, and the last entry moves into the freed slot. Unknown names
 * yield empty Refs and list nothing. A registry destroyed before its objects clears their owner.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "class_registry.h"
#include "node_type.h"
#include "nodes/arg_animation_node.h"
#include "nodes/arg_visibility_node.h"
#include "nodes/lod_node.h"
#include "nodes/transform_node.h"
#include "properties.h"

namespace {

using model::ClassRegistry;
using model::IObject;
using model::Ref;

ClassRegistry& registry() { return ClassRegistry::instance(); }

// Counts how often the object appears in the live list. A held object should show 1 and a released
// one 0.
size_t liveCount(const IObject* object) {
    const auto live = registry().liveObjects();
    return static_cast<size_t>(std::count(live.begin(), live.end(), object));
}

TEST(ClassRegistry, CreatesEachRegisteredNodeNameWithItsType) {
    struct Case {
        const char* name;
        uint32_t type;
    };
    // Expected getType value for each registered node class name; several Arg* names share type 1.
    const Case cases[] = {
        {"model::Node", 10},          {"model::TransformNode", 18},   {"model::BillboardNode", 12},
        {"model::LodNode", 9},        {"model::ArgVisibilityNode", 5}, {"model::ArgAnimationNode", 1},
        {"model::ArgScaleNode", 1},   {"model::ArgRotationNode", 1},  {"model::ArgPositionNode", 1},
        {"model::Bone", 6},           {"model::ArgAnimatedBone", 0},  {"model::TmpNumberRoot", 26},
    };
    for (const Case& c : cases) {
        Ref<IObject> object = registry().create(c.name);
        ASSERT_TRUE(object) << c.name;
        auto* node = dynamic_cast<model::INode*>(object.get());
        ASSERT_NE(node, nullptr) << c.name;
        EXPECT_EQ(node->getType(), c.type) << c.name;
        EXPECT_EQ(object->owner, &registry()) << c.name;
        // A ref_count of 1 means the Ref returned by create is the only reference, so being in the
        // live list adds none.
        EXPECT_EQ(object->ref_count(), 1u) << c.name;
        EXPECT_EQ(liveCount(object.get()), 1u) << c.name;
    }
}

TEST(ClassRegistry, CreatedPropertiesStartUnnamedWithDefaultValues) {
    // These are the exact strings getClassName returns, so each created property reports the name
    // it was created by.
    const char* names[] = {"model::Property<float>", "model::Property<unsigned int>",
                           "model::Property<osg::Vec2f>", "model::Property<osg::Vec3f>",
                           "model::Property<osg::Vec4f>", "model::Property<const char*>",
                           "model::ArgumentProperty", "model::AnimatedProperty<float>",
                           "model::AnimatedProperty<osg::Vec2f>", "model::AnimatedProperty<osg::Vec3f>",
                           "model::AnimatedProperty<osg::Vec4f>"};
    for (const char* name : names) {
        Ref<IObject> object = registry().create(name);
        auto* property = dynamic_cast<model::IProperty*>(object.get());
        ASSERT_NE(property, nullptr) << name;
        EXPECT_EQ(property->name, "UnNamed");
        EXPECT_STREQ(property->getClassName(), name);
        // Only animated properties have an argument to check, and its default is 0xFFFFFFFF.
        if (auto* animated = dynamic_cast<model::IAnimatedProperty*>(property)) {
            EXPECT_EQ(animated->argument, 0xFFFFFFFFu) << name;
        }
    }
    EXPECT_EQ(registry().create<model::FloatProperty>()->value, 0.0f);
    EXPECT_EQ(registry().create<model::UIntProperty>()->value, 0u);
    EXPECT_EQ(registry().create<model::Vec4fProperty>()->value, osg::Vec4f(0, 0, 0, 0));
    EXPECT_EQ(registry().create<model::StringProperty>()->value, "");
    EXPECT_TRUE(registry().create<model::AnimatedVec3fProperty>()->keys.empty());
}

TEST(ClassRegistry, UnknownNamesGiveEmptyPointersAndListNothing) {
    const auto before = registry().liveObjects();
    // Near misses: a class that is not registered, wrong case, an empty name, a missing namespace
    // and a trailing space. All must fail, for both create and clone.
    for (const char* name : {"model::TreeShellNode", "model::node", "", "Node", "model::Node "}) {
        EXPECT_FALSE(registry().create(name)) << name;
        // The source is released at the end of each iteration, so the live list can be compared
        // with the snapshot taken before the loop.
        Ref<model::Node> source = registry().create<model::Node>();
        EXPECT_FALSE(registry().clone(*source, name)) << name;
    }
    EXPECT_FALSE(registry().create(nullptr));
    EXPECT_EQ(registry().liveObjects(), before);
}

TEST(ClassRegistry, ReleaseRemovesTheObjectFromTheLiveList) {
    const auto before = registry().liveObjects();
    // The returned Ref is a temporary released at the end of the statement, so the object leaves
    // the list at once.
    registry().create("model::Node");
    EXPECT_EQ(registry().liveObjects(), before);

    Ref<IObject> first = registry().create("model::Node");
    Ref<IObject> second = registry().create("model::Node");
    Ref<IObject> third = registry().create("model::Node");
    auto live = registry().liveObjects();
    // Position of first in the list, taken before it is released.
    const auto firstSlot = std::find(live.begin(), live.end(), first.get()) - live.begin();
    ASSERT_EQ(live.back(), third.get());
    first = nullptr;
    live = registry().liveObjects();
    // The former last entry moves into the freed slot.
    EXPECT_EQ(live[static_cast<size_t>(firstSlot)], third.get());
    EXPECT_EQ(liveCount(second.get()), 1u);
    // The list grows by exactly the two objects still held; the earlier temporary and first are
    // gone.
    EXPECT_EQ(live.size(), before.size() + 2);
}

TEST(ClassRegistry, ReleasesInAnyOrderLeaveExactlyTheLiveObjects) {
    const auto before = registry().liveObjects();
    std::vector<Ref<IObject>> held;
    // 64 objects, alternating TransformNode and Node.
    for (int i = 0; i < 64; ++i)
        held.push_back(registry().create(i % 2 ? "model::Node" : "model::TransformNode"));
    // Every seventh first, then the rest from the back: moves into freed slots of every kind.
    std::vector<std::size_t> order;
    // The order ends up as 0, 7, ..., 63 and then 62, 61, ... skipping multiples of 7. Releases
    // therefore hit the front, the middle and the last slot.
    for (std::size_t i = 0; i < held.size(); i += 7)
        order.push_back(i);
    for (std::size_t i = held.size(); i-- > 0;)
        if (i % 7 != 0)
            order.push_back(i);
    for (const std::size_t index : order) {
        held[index] = nullptr;
        // Multisets are compared because swap-removal reorders the list, while a duplicate or
        // missing entry still shows as a count mismatch.
        std::multiset<IObject*> expected(before.begin(), before.end());
        for (const Ref<IObject>& object : held)
            if (object)
                expected.insert(object.get());
        const auto live = registry().liveObjects();
        ASSERT_EQ(std::multiset<IObject*>(live.begin(), live.end()), expected) << "after releasing " << index;
    }
}

TEST(ClassRegistry, BillboardConstructorCreatesThroughTheHeldLock) {
    // The constructor makes its version property through the registry while the registry's lock is held.
    Ref<model::BillboardNode> billboard = registry().create<model::BillboardNode>();
    // Reaching this check shows the nested creation inside the constructor completed.
    ASSERT_TRUE(billboard);
    const auto& properties = billboard->getProperties();
    ASSERT_EQ(properties.size(), 1u);
    EXPECT_EQ(properties[0]->name, "__VERSION__");
    // The version property made inside the constructor is listed once, like any other created
    // object.
    EXPECT_EQ(liveCount(properties[0].get()), 1u);
}

TEST(ClassRegistry, NodeCloneIsANewListedObjectOfTheSameClass) {
    Ref<model::TransformNode> source = registry().create<model::TransformNode>(osg::Matrixd::translate(1, 2, 3));
    source->setName("t");
    // The copy must be a new object, owned by the registry, held only by the returned Ref and
    // listed once.
    Ref<model::INode> copy = source->clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), source.get());
    EXPECT_EQ(copy->owner, &registry());
    EXPECT_EQ(copy->ref_count(), 1u);
    EXPECT_EQ(liveCount(copy.get()), 1u);
    auto* transform = dynamic_cast<model::TransformNode*>(copy.get());
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(transform->getType(), 18u);
    EXPECT_EQ(transform->matrix, source->matrix);
    EXPECT_STREQ(transform->getName(), "t");
}

TEST(ClassRegistry, CloneOfEveryHierarchyClassKeepsItsClass) {
    const char* names[] = {"model::Node", "model::TransformNode", "model::BillboardNode", "model::LodNode",
                           "model::ArgVisibilityNode", "model::ArgScaleNode", "model::Bone",
                           "model::ArgAnimatedBone", "model::TmpNumberRoot"};
    for (const char* name : names) {
        Ref<IObject> object = registry().create(name);
        auto* node = dynamic_cast<model::INode*>(object.get());
        Ref<model::INode> copy = node->clone();
        ASSERT_TRUE(copy) << name;
        EXPECT_EQ(copy->getType(), node->getType()) << name;
        // typeid on the dereferenced objects compares dynamic types, so a copy made as a base
        // class would fail.
        EXPECT_EQ(typeid(*copy), typeid(*node)) << name;
    }
}

TEST(ClassRegistry, TypedCreationSetsTheGivenFields) {
    const osg::Matrixd m = osg::Matrixd::translate(4, 5, 6) * osg::Matrixd::scale(2, 2, 2);
    // Typed create forwards its arguments to the class constructor; TransformNode and Bone take
    // the matrix.
    EXPECT_EQ(registry().create<model::TransformNode>(m)->matrix, m);
    Ref<model::Bone> bone = registry().create<model::Bone>(m);
    EXPECT_EQ(bone->matrix, m);
    // A Bone made from a matrix starts with an identity inverse bind matrix.
    EXPECT_TRUE(bone->getInverseBindMatrix().isIdentity());

    Ref<model::FloatProperty> f = registry().create<model::FloatProperty>("alpha", 0.5f);
    EXPECT_EQ(f->name, "alpha");
    EXPECT_EQ(f->value, 0.5f);
    Ref<model::Vec3fProperty> v = registry().create<model::Vec3fProperty>("dir", 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(v->value, osg::Vec3f(1, 2, 3));
    // Given only a name, a property keeps its zero default value.
    Ref<model::FloatProperty> namedFloat = registry().create<model::FloatProperty>("radiusFactor");
    EXPECT_EQ(namedFloat->name, "radiusFactor");
    EXPECT_EQ(namedFloat->value, 0.0f);
    Ref<model::Vec3fProperty> namedVector = registry().create<model::Vec3fProperty>("offset");
    EXPECT_EQ(namedVector->name, "offset");
    EXPECT_EQ(namedVector->value, osg::Vec3f(0, 0, 0));
    Ref<model::StringProperty> s = registry().create<model::StringProperty>("tex", "a.dds");
    EXPECT_EQ(s->value, "a.dds");
    Ref<model::UIntProperty> u = registry().create<model::UIntProperty>("__VERSION__", 3u);
    EXPECT_EQ(u->value, 3u);

    // Two entries, the second with an empty range list; the node must store both as given.
    kx::vector<model::ArgVisibilityNode::Entry> entries(2);
    entries[0].argument = 3;
    entries[0].ranges.push_back({0.0, 0.5});
    entries[1].argument = 9;
    Ref<model::ArgVisibilityNode> visibility = registry().create<model::ArgVisibilityNode>(entries);
    ASSERT_EQ(visibility->getEntries().size(), 2u);
    EXPECT_EQ(visibility->getEntries()[0].ranges.size(), 1u);
    EXPECT_EQ(visibility->getEntries()[1].argument, 9u);
}

TEST(ClassRegistry, AnimatedBoneTakesTheAnimationPartOfItsSource) {
    Ref<model::ArgAnimationNode> source = registry().create<model::ArgAnimationNode>();
    source->matrix = osg::Matrixd::translate(1, 0, 0);
    source->position.set(1, 2, 3);
    source->scale.set(2, 2, 2);
    source->getPositionChannels().push_back({7, {{0.0, osg::Vec3d(0, 0, 0)}, {1.0, osg::Vec3d(1, 0, 0)}}});
    source->setName("arm");

    // The bone is built from the animation node. It must carry over the matrix, position, scale,
    // channels and name, while reporting type 0 and an identity inverse bind matrix.
    Ref<model::ArgAnimatedBone> bone = registry().create<model::ArgAnimatedBone>(*source);
    ASSERT_TRUE(bone);
    EXPECT_EQ(bone->getType(), 0u);
    EXPECT_EQ(bone->matrix, source->matrix);
    EXPECT_EQ(bone->position, source->position);
    EXPECT_EQ(bone->scale, source->scale);
    ASSERT_EQ(bone->getPositionChannels().size(), 1u);
    EXPECT_EQ(bone->getPositionChannels()[0].keys.size(), 2u);
    EXPECT_STREQ(bone->getName(), "arm");
    EXPECT_TRUE(bone->getInverseBindMatrix().isIdentity());
}

TEST(ClassRegistry, DestroyedRegistryLeavesItsObjectsSafeToRelease) {
    Ref<IObject> survivor;
    {
        // A registry separate from instance(), so its destruction can be tested without touching
        // the shared one.
        ClassRegistry local;
        survivor = local.create("model::Node");
        ASSERT_TRUE(survivor);
        EXPECT_EQ(survivor->owner, &local);
    }
    // Once the registry is gone, the surviving object's owner is null.
    EXPECT_EQ(survivor->owner, nullptr);
    // Must not touch the destroyed registry.
    survivor = nullptr;
}

}  // namespace
