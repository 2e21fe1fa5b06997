#include "host/reference.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "graph_fixtures.h"
#include "host/key_control.h"
#include "host/scene.h"
#include "host/testing/calls.h"

using graph_test::Holder;
using graph_test::live;
using graph_test::Message;
using graph_test::Target;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

class ReferenceGraph : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(live(), 0) << "objects left alive"; }
};

TEST_F(ReferenceGraph, NotificationsReachDependentsAndPropagateUpward) {
    auto* top = new Holder(1);
    auto* middle = new Holder(1);
    auto* leaf = new Target;
    ASSERT_EQ(top->ReplaceReference(0, middle), REF_SUCCEED);
    ASSERT_EQ(middle->ReplaceReference(0, leaf), REF_SUCCEED);

    leaf->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    EXPECT_THAT(middle->received, ElementsAre(Message{leaf, REFMSG_CHANGE, PART_ALL}));
    EXPECT_THAT(top->received, ElementsAre(Message{middle, REFMSG_CHANGE, PART_ALL}));

    // Without propagation, or when the middle stops it, the message ends at the direct dependent.
    top->received.clear();
    leaf->NotifyDependents(FOREVER, 0, REFMSG_SUBANIM_STRUCTURE_CHANGED, NOTIFY_ALL, FALSE);
    middle->answer = REF_STOP;
    leaf->NotifyDependents(FOREVER, 0, REFMSG_CHANGE);
    EXPECT_THAT(top->received, IsEmpty());
    EXPECT_EQ(middle->received.size(), 3u);

    // A super-class filter skips dependents of other classes.
    middle->received.clear();
    leaf->NotifyDependents(FOREVER, 0, REFMSG_CHANGE, CUST_ATTRIB_CLASS_ID);
    EXPECT_THAT(middle->received, IsEmpty());
    top->DeleteThis();
}

TEST_F(ReferenceGraph, ADestroyedSceneTellsNoDependentOfTheReferencesItDrops) {
    auto* shared = new Target;
    auto* outside = new Holder(1);
    outside->ReplaceReference(0, shared);
    auto scene = std::make_unique<hoststub::Scene>();
    for (int i = 0; i < 3; ++i)
        scene->own(std::make_unique<Holder>(1))->ReplaceReference(0, shared);
    outside->received.clear();

    scene.reset();
    EXPECT_THAT(outside->received, IsEmpty());
    EXPECT_THAT(shared->Dependents(), ElementsAre(outside));
    // Outside a scene's destruction the remaining dependents are told again.
    auto* other = new Holder(1);
    other->ReplaceReference(0, shared);
    other->DeleteThis();
    EXPECT_THAT(outside->received, ElementsAre(Message{shared, REFMSG_REF_DELETED, PART_ALL}));
    outside->DeleteThis();
}

// A table of `entries` float values in a new block of `material`, every entry animated by `shared`.
void shareInTable(Mtl* material, Control* shared, int entries) {
    ParamBlockDesc2 desc;
    desc.paramdefs = {param_def(1, u"table", u"Table", TYPE_FLOAT, entries)};
    IParamBlock2* block = material->AddParamBlock(std::move(desc));
    for (int i = 0; i < entries; ++i)
        ASSERT_TRUE(block->SetController(1, i, shared));
}

TEST_F(ReferenceGraph, AMaterialTableSharingOneControllerGoesWithItsSceneUntold) {
    constexpr int kEntries = 300;
    auto* shared = new hoststub::LinearFloatControl;
    auto* outside = new Holder(1);
    outside->ReplaceReference(0, shared);

    // A material let go on its own: each entry it drops tells the dependents left, the outside one among them.
    std::unique_ptr<Mtl> alone = hoststub::new_material(STANDARD_MTL_CLASS_ID);
    shareInTable(alone.get(), shared, kEntries);
    outside->received.clear();
    alone.reset();
    EXPECT_EQ(outside->received.size(), std::size_t(kEntries));
    EXPECT_EQ(outside->received.front(), (Message{shared, REFMSG_REF_DELETED, PART_ALL}));

    // In a scene being destroyed nothing is told: no entry's loss goes over the dependents left.
    auto scene = std::make_unique<hoststub::Scene>();
    shareInTable(scene->create_material(u"shared table"), shared, kEntries);
    outside->received.clear();
    hoststub::testing::record_calls(true, "NotifyDependents");
    scene.reset();
    const std::vector<std::string> notifications = hoststub::testing::calls();
    hoststub::testing::record_calls(false);
    hoststub::testing::clear_calls();
    EXPECT_THAT(notifications, IsEmpty());
    EXPECT_THAT(outside->received, IsEmpty());
    EXPECT_THAT(shared->Dependents(), ElementsAre(outside));
    outside->DeleteThis();
}

TEST_F(ReferenceGraph, ADependentCanAnswerThroughThePartAddress) {
    struct Answering : Holder {
        RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID& part, RefMessage message,
                                   BOOL) override {
            if (message == REFMSG_GET_CONTROL_DIM)
                *reinterpret_cast<ParamDimension**>(part) = &dim;
            return REF_SUCCEED;
        }
        ParamDimension dim;
    };
    auto* maker = new Answering;
    auto* target = new Target;
    maker->ReplaceReference(0, target);
    ParamDimension* dim = defaultDim();
    target->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&dim), REFMSG_GET_CONTROL_DIM);
    EXPECT_EQ(dim, &maker->dim);
    maker->DeleteThis();
}

TEST_F(ReferenceGraph, DroppingTheLastReferenceDeletesTheTarget) {
    auto* a = new Holder;
    auto* b = new Holder;
    auto* shared = new Target;
    a->ReplaceReference(0, shared);
    b->ReplaceReference(1, shared);
    EXPECT_THAT(shared->Dependents(), ElementsAre(a, b));

    // One dependent left: the target stays and tells it.
    ASSERT_EQ(a->DeleteReference(0), REF_SUCCEED);
    EXPECT_EQ(a->refs[0], nullptr);
    EXPECT_EQ(live(), 3);
    EXPECT_THAT(b->received, ElementsAre(Message{shared, REFMSG_REF_DELETED, PART_ALL}));

    // Replacing the last reference releases it.
    auto* other = new Target;
    b->ReplaceReference(1, other);
    EXPECT_EQ(live(), 3);
    // deleteOld FALSE keeps the old target alive for the caller.
    b->ReplaceReference(1, nullptr, FALSE);
    EXPECT_EQ(live(), 3);
    other->DeleteThis();
    a->DeleteThis();
    b->DeleteThis();
}

TEST_F(ReferenceGraph, ADeletedTargetLeavesItsDependentsClearSlots) {
    auto* a = new Holder;
    auto* target = new Target;
    a->ReplaceReference(0, target);
    a->ReplaceReference(1, target);
    target->DeleteThis();
    EXPECT_THAT(a->refs, ElementsAre(nullptr, nullptr));
    EXPECT_THAT(a->received, ElementsAre(Message{target, REFMSG_TARGET_DELETED, PART_ALL}));
    a->DeleteThis();  // must not release the deleted target again
}

TEST_F(ReferenceGraph, DestroyingAMakerReleasesItsTargetsAndSparesHostOwnedOnes) {
    struct Owned : Target {
        Owned() { HostOwned(); }
    };
    Owned kept;
    auto* maker = new Holder;
    maker->ReplaceReference(0, new Target);
    maker->ReplaceReference(1, &kept);
    maker->DeleteThis();
    EXPECT_EQ(live(), 1);  // only the host-owned one
    EXPECT_THAT(kept.Dependents(), IsEmpty());
}

TEST_F(ReferenceGraph, RefusesCyclesAndSlotsOutOfRange) {
    auto* a = new Holder;
    auto* b = new Holder;
    a->ReplaceReference(0, b);
    EXPECT_EQ(b->ReplaceReference(0, a), REF_FAIL);
    EXPECT_EQ(a->ReplaceReference(1, a), REF_FAIL);
    auto* t = new Target;
    EXPECT_EQ(a->ReplaceReference(2, t), REF_FAIL);
    EXPECT_EQ(a->ReplaceReference(-1, t), REF_FAIL);
    EXPECT_THAT(t->Dependents(), IsEmpty());
    EXPECT_EQ(b->refs[0], nullptr);
    t->DeleteThis();
    a->DeleteThis();
}

TEST_F(ReferenceGraph, DeleteAllRefsEmptiesEverySlot) {
    auto* a = new Holder(3);
    a->ReplaceReference(0, new Target);
    a->ReplaceReference(2, new Target);
    a->DeleteAllRefs();
    EXPECT_THAT(a->refs, ElementsAre(nullptr, nullptr, nullptr));
    EXPECT_EQ(live(), 1);
    a->DeleteThis();
}

TEST_F(ReferenceGraph, DoEnumDependentsVisitsTheTargetThenEachDependentOnce) {
    // A diamond: top references left and right, both reference the leaf.
    auto* top = new Holder;
    auto* left = new Holder(1);
    auto* right = new Holder(1);
    auto* leaf = new Target;
    top->ReplaceReference(0, left);
    top->ReplaceReference(1, right);
    left->ReplaceReference(0, leaf);
    right->ReplaceReference(0, leaf);

    struct Collect : DependentEnumProc {
        int proc(ReferenceMaker* m) override {
            seen.push_back(m);
            return m == skip ? DEP_ENUM_SKIP : m == halt ? DEP_ENUM_HALT : DEP_ENUM_CONTINUE;
        }
        std::vector<ReferenceMaker*> seen;
        ReferenceMaker* skip = nullptr;
        ReferenceMaker* halt = nullptr;
    };
    Collect all;
    EXPECT_EQ(leaf->DoEnumDependents(&all), 0);
    EXPECT_THAT(all.seen, ElementsAre(leaf, left, right, top));

    Collect skipping;
    skipping.skip = left;
    skipping.halt = right;
    EXPECT_EQ(leaf->DoEnumDependents(&skipping), 1);
    EXPECT_THAT(skipping.seen, ElementsAre(leaf, left, right));
    top->DeleteThis();
}

TEST_F(ReferenceGraph, ALinkLetGoTakesOutTheOldestOfItsMakersLinks) {
    // a holds the target twice, before and after b: dropping a's first link leaves a behind b.
    auto* a = new Holder;
    auto* b = new Holder(1);
    auto* target = new Target;
    a->ReplaceReference(0, target);
    b->ReplaceReference(0, target);
    a->ReplaceReference(1, target);
    EXPECT_THAT(target->Dependents(), ElementsAre(a, b));
    a->DeleteReference(0);
    EXPECT_THAT(target->Dependents(), ElementsAre(b, a));
    a->DeleteThis();
    b->DeleteThis();
}

TEST_F(ReferenceGraph, ADestroyedMakerLetsGoOfItsNewestLinkFirst) {
    // The maker holds first, second, first: its newest link is to first, and letting go of first's oldest link
    // leaves first's newest one, so first goes before second.
    static std::vector<int> deleted;
    deleted.clear();
    struct Noted : Target {
        explicit Noted(int tag) : Target(tag) {}
        ~Noted() override { deleted.push_back(tag); }
    };
    auto* maker = new Holder(3);
    auto* first = new Noted(1);
    maker->ReplaceReference(0, first);
    maker->ReplaceReference(1, new Noted(2));
    maker->ReplaceReference(2, first);
    // The slots forget the links, which stay with the maker until it goes.
    maker->refs.assign(3, nullptr);
    maker->DeleteThis();
    EXPECT_THAT(deleted, ElementsAre(1, 2));
}

TEST_F(ReferenceGraph, ADependentThatLetsGoWhileAnEarlierOneIsToldIsNotTold) {
    struct Dropping : Holder {
        explicit Dropping(Holder* other) : Holder(1), other(other) {}
        RefResult NotifyRefChanged(const Interval& i, RefTargetHandle from, PartID& part, RefMessage message,
                                   BOOL propagate) override {
            if (message == REFMSG_CHANGE)
                other->DeleteReference(0);
            return Holder::NotifyRefChanged(i, from, part, message, propagate);
        }
        Holder* other;
    };
    auto* later = new Holder(1);
    auto* first = new Dropping(later);
    auto* target = new Target;
    first->ReplaceReference(0, target);
    later->ReplaceReference(0, target);
    target->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
    // first hears of the other's going while it is told, then takes the change.
    EXPECT_THAT(first->received, ElementsAre(Message{target, REFMSG_REF_DELETED, PART_ALL},
                                             Message{target, REFMSG_CHANGE, PART_ALL}));
    EXPECT_THAT(later->received, IsEmpty());
    first->DeleteThis();
    later->DeleteThis();
}

// Many links of one shape, let go newest first, so a search from the oldest end crosses every other link each
// time: a target shared by many makers, a maker holding many targets, a maker holding one target in many slots.
// What they cost is measured by the host stand-in's reference benchmark.
TEST_F(ReferenceGraph, ManyLinksLetGoNewestFirstLeaveTheRightDependentsAndNothingAlive) {
    // One slot and no record of messages: a target that loses a dependent tells each remaining one.
    struct Link : ReferenceMaker {
        int NumRefs() override { return 1; }
        RefTargetHandle GetReference(int) override { return target; }
        void SetReference(int, RefTargetHandle t) override { target = t; }
        ReferenceTarget* target = nullptr;
    };
    constexpr int n = 2000;
    const struct {
        const char* shape;
        std::function<void()> run;
    } shapes[] = {
        {"one target, many makers",
         [] {
             auto* shared = new Target;
             auto* keeper = new Holder(1);
             keeper->ReplaceReference(0, shared);
             std::vector<std::unique_ptr<Link>> makers(n);
             for (auto& maker : makers) {
                 maker = std::make_unique<Link>();
                 maker->ReplaceReference(0, shared);
             }
             while (makers.size() > 1)
                 makers.pop_back();
             EXPECT_THAT(shared->Dependents(), ElementsAre(keeper, makers[0].get()));
             makers.pop_back();
             EXPECT_THAT(shared->Dependents(), ElementsAre(keeper));
             keeper->DeleteThis();
         }},
        {"one maker, many targets",
         [] {
             auto* maker = new Holder(n);
             for (int i = 0; i < n; ++i)
                 maker->ReplaceReference(i, new Target);
             maker->DeleteAllRefs();
             EXPECT_EQ(live(), 1);
             maker->DeleteThis();
         }},
        {"one target in many slots",
         [] {
             auto* maker = new Holder(n);
             auto* shared = new Target;
             for (int i = 0; i < n; ++i)
                 maker->ReplaceReference(i, shared);
             EXPECT_THAT(shared->Dependents(), ElementsAre(maker));
             for (int i = n - 1; i > 0; --i)
                 maker->DeleteReference(i);
             EXPECT_THAT(shared->Dependents(), ElementsAre(maker));
             maker->DeleteThis();
         }},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.shape);
        shape.run();
        EXPECT_EQ(live(), 0);
    }
}

TEST_F(ReferenceGraph, CloneKeepsSharedReferencesSharedAndCopiesCustomAttributes) {
    auto* original = new Holder;
    auto* shared = new Target(1);
    shared->AllocCustAttribContainer();
    shared->GetCustAttribContainer()->AppendCustAttrib(new Target(2));
    shared->GetCustAttribContainer()->AppendCustAttrib(nullptr);
    original->ReplaceReference(0, shared);
    original->ReplaceReference(1, shared);

    auto* copy = static_cast<Holder*>(CloneRefHierarchy(original));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->refs[0], shared);
    EXPECT_EQ(copy->refs[0], copy->refs[1]);
    auto* clonedShared = static_cast<Target*>(copy->refs[0]);
    EXPECT_EQ(clonedShared->tag, 101);
    ICustAttribContainer* attribs = clonedShared->GetCustAttribContainer();
    ASSERT_NE(attribs, nullptr);
    ASSERT_EQ(attribs->GetNumCustAttribs(), 2);
    EXPECT_EQ(static_cast<Target*>(attribs->GetCustAttrib(0))->tag, 102);
    EXPECT_EQ(attribs->GetCustAttrib(1), nullptr);
    EXPECT_EQ(live(), 6);
    EXPECT_EQ(CloneRefHierarchy(nullptr), nullptr);
    original->DeleteThis();
    copy->DeleteThis();
}

class CustomAttributes : public ReferenceGraph {};

TEST_F(CustomAttributes, ContainerHoldsAttributesInOrderWithEmptyEntries) {
    auto* owner = new Holder;
    EXPECT_EQ(owner->GetCustAttribContainer(), nullptr);
    owner->AllocCustAttribContainer();
    ICustAttribContainer* c = owner->GetCustAttribContainer();
    owner->AllocCustAttribContainer();
    ASSERT_EQ(owner->GetCustAttribContainer(), c);
    EXPECT_EQ(c->GetOwner(), owner);

    auto* first = new Target(1);
    c->AppendCustAttrib(first);
    c->AppendCustAttrib(nullptr);
    c->AppendCustAttrib(new Target(3));
    c->InsertCustAttrib(0, new Target(0));
    ASSERT_EQ(c->GetNumCustAttribs(), 4);
    EXPECT_EQ(c->GetCustAttrib(1), first);
    EXPECT_EQ(c->GetCustAttrib(2), nullptr);
    EXPECT_EQ(c->GetCustAttrib(4), nullptr);
    EXPECT_EQ(c->GetCustAttrib(-1), nullptr);
    EXPECT_EQ(c->SubAnimName(1), u"Custom Attribute");
    EXPECT_EQ(c->SubAnimName(2), u"");

    // Removing moves later entries down and deletes the attribute; replacing deletes the old one.
    c->RemoveCustAttrib(1);
    EXPECT_EQ(live(), 3);
    EXPECT_EQ(c->GetCustAttrib(1), nullptr);
    EXPECT_EQ(static_cast<Target*>(c->GetCustAttrib(2))->tag, 3);
    c->SetCustAttrib(2, new Target(4));
    EXPECT_EQ(static_cast<Target*>(c->GetCustAttrib(2))->tag, 4);
    EXPECT_EQ(live(), 3);
    c->RemoveCustAttrib(7);
    EXPECT_EQ(c->GetNumCustAttribs(), 3);

    // The owner's destruction takes the container and its attributes with it.
    owner->DeleteThis();
}

}  // namespace
