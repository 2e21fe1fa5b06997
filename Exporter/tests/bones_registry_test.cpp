#include <gtest/gtest.h>

#include "support/owned_objects.h"

#include "class_registry.h"
#include "host/prs_control.h"
#include "host/scene.h"
#include "host/skin.h"
#include "nodes/transform_node.h"
#include "scene/bones_registry.h"

namespace {

// A transform controller of the Biped body class.
class BipedBodyControl : public hoststub::PRSControl {
public:
    Class_ID ClassID() override { return Class_ID(0x9156, 0); }
};

class BonesRegistryTest : public ::testing::Test {
protected:
    INode* node(const char16_t* name, Object* object = nullptr, INode* parent = nullptr) {
        INode* n = scene_.create_node(name, parent);
        n->SetObjectRef(object);
        return n;
    }
    template <class T, class... Args>
    T* own(Args&&... args) {
        return objects_.make<T>(std::forward<Args>(args)...);
    }
    Object* boneObject() { return own<Object>(GEOMOBJECT_CLASS_ID, BONE_OBJECT_CLASS_ID); }
    IDerivedObject* derived(Object* base, std::initializer_list<Modifier*> modifiers) {
        auto* d = own<IDerivedObject>(base);
        for (Modifier* m : modifiers)
            d->AddModifier(m);
        return d;
    }

    hoststub::Scene scene_;
    OwnedObjects objects_;
};

TEST_F(BonesRegistryTest, BonesAreListedOnceInSceneOrder) {
    INode* a = node(u"A", boneObject());
    auto* skinB = own<hoststub::SkinModifier>();
    node(u"B", derived(own<Object>(GEOMOBJECT_CLASS_ID, TRIOBJECT_CLASS_ID), {skinB}));
    // A dummy helper is never a bone, whatever lies below it.
    INode* c = node(u"C", own<DummyObject>());
    INode* g = node(u"G", boneObject(), c);
    INode* viaDerived = node(u"ViaDerived", derived(boneObject(), {}));
    INode* d = node(u"D", derived(derived(boneObject(), {own<hoststub::SkinModifier>()}), {}));
    INode* e = node(u"E");
    e->SetTMController(new BipedBodyControl);
    auto* skinF = own<hoststub::SkinModifier>();
    node(u"F", derived(own<Object>(GEOMOBJECT_CLASS_ID, TRIOBJECT_CLASS_ID), {skinF}));
    skinB->AddBone(d);
    skinB->AddBone(a);
    skinF->AddBone(a);
    skinF->AddBone(nullptr);  // a deleted bone

    BonesRegistry registry;
    collectBones(registry, scene_.root());
    // B's skin lists D at B's place; A keeps its first place; ViaDerived reaches a bone object.
    ASSERT_EQ(registry.size(), 5u);
    EXPECT_EQ(registry.indexOf(a), 0u);
    EXPECT_EQ(registry.indexOf(d), 1u);
    EXPECT_EQ(registry.indexOf(g), 2u);
    EXPECT_EQ(registry.indexOf(viaDerived), 3u);
    ASSERT_NE(e->GetTMController(), nullptr);
    EXPECT_EQ(registry.indexOf(e), 4u);
    EXPECT_FALSE(registry.isBone(c));
    EXPECT_FALSE(registry.isBone(scene_.root()));
    EXPECT_FALSE(registry.isBone(nullptr));
    EXPECT_EQ(registry.indexOf(nullptr), 5u);
    EXPECT_EQ(skinB->OpenInterfaces(), 0);
    EXPECT_EQ(skinF->OpenInterfaces(), 0);

    registry.clear();
    EXPECT_EQ(registry.size(), 0u);
    EXPECT_EQ(registry.indexOf(a), 0u);
    EXPECT_FALSE(registry.isBone(a));
    registry.addBone(d);
    registry.addBone(a);
    EXPECT_EQ(registry.indexOf(d), 0u);
    EXPECT_EQ(registry.indexOf(a), 1u);
    EXPECT_EQ(registry.indexOf(g), 2u);
}

TEST_F(BonesRegistryTest, ASkinSharedByNodesListsItsBonesAtTheFirst) {
    auto* skin = own<hoststub::SkinModifier>();
    Object* mesh = own<Object>(GEOMOBJECT_CLASS_ID, TRIOBJECT_CLASS_ID);
    node(u"S1", derived(mesh, {skin}));
    INode* s2 = node(u"S2", derived(mesh, {skin}));
    INode* z = node(u"Z", boneObject(), s2);
    INode* x = node(u"X");
    INode* y = node(u"Y");
    skin->AddBone(y);
    skin->AddBone(x);

    BonesRegistry registry;
    collectBones(registry, scene_.root());
    ASSERT_EQ(registry.size(), 3u);
    EXPECT_EQ(registry.indexOf(y), 0u);
    EXPECT_EQ(registry.indexOf(x), 1u);
    EXPECT_EQ(registry.indexOf(z), 2u);
    EXPECT_EQ(skin->OpenInterfaces(), 0);
}

class ResolveSkinBonesTest : public ::testing::Test {
protected:
    model::Ref<model::SkinNode> skin(std::uint32_t slots) {
        auto s = model::ClassRegistry::instance().create<model::SkinNode>();
        s->setBoneCount(slots);
        renderNodes_.push_back(s);
        return s;
    }
    model::Ref<model::Bone> bone() {
        auto b = model::ClassRegistry::instance().create<model::Bone>();
        bones_.push_back(b);
        return b;
    }

    hoststub::Scene scene_;
    kx::vector<model::Ref<model::BaseRenderNode>> renderNodes_;
    std::vector<model::Ref<model::Bone>> bones_;
};

TEST_F(ResolveSkinBonesTest, SkinsTakeTheirBonesModelNodesAfterTheirOwnSlot) {
    BonesRegistry registry;
    EXPECT_TRUE(resolveSkinBones(registry, renderNodes_));

    INode* h0 = scene_.create_node(u"h0");
    INode* h1 = scene_.create_node(u"h1");
    registry.addBone(h0);
    registry.addBone(h1);
    registry.addBone(h0);
    auto b0 = bone();
    auto b1 = bone();
    registry.setModelBone(h0, b0.get());
    registry.setModelBone(h1, b1.get());
    registry.setModelBone(scene_.create_node(u"stranger"), b0.get());

    auto first = skin(3);
    auto unbound = skin(1);
    auto grows = skin(0);
    registry.setSkinBones(first.get(), {9});
    registry.setSkinBones(first.get(), {1, 0});
    registry.setSkinBones(grows.get(), {0});
    EXPECT_EQ(registry.findSkinBones(unbound.get()).size(), 0u);
    ASSERT_TRUE(resolveSkinBones(registry, renderNodes_));
    EXPECT_EQ(first->bones[0], nullptr);
    EXPECT_EQ(first->bones[1], static_cast<model::IBone*>(b1.get()));
    EXPECT_EQ(first->bones[2], static_cast<model::IBone*>(b0.get()));
    EXPECT_EQ(unbound->bones[0], nullptr);
    ASSERT_EQ(grows->bones.size(), 2u);
    EXPECT_EQ(grows->bones[1], static_cast<model::IBone*>(b0.get()));
}

TEST_F(ResolveSkinBonesTest, AnUnlistedOrUnconvertedBoneFails) {
    BonesRegistry registry;
    INode* converted = scene_.create_node(u"converted");
    INode* skipped = scene_.create_node(u"skipped");
    registry.addBone(converted);
    registry.addBone(skipped);
    auto b = bone();
    registry.setModelBone(converted, b.get());

    const std::pair<const char*, BonesRegistry::Indices> failing[] = {
        {"never collected", {0, registry.indexOf(scene_.create_node(u"other"))}},
        {"deleted bone slot", {registry.indexOf(nullptr)}},
        {"no model node", {0, 1}},
    };
    for (const auto& [why, indices] : failing) {
        renderNodes_.clear();
        auto earlier = skin(2);
        auto broken = skin(3);
        registry.setSkinBones(earlier.get(), {0});
        registry.setSkinBones(broken.get(), indices);
        EXPECT_FALSE(resolveSkinBones(registry, renderNodes_)) << why;
        EXPECT_EQ(earlier->bones[1], static_cast<model::IBone*>(b.get())) << why;
    }
}

}  // namespace
