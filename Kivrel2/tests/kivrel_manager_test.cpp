/*
 * Checks the single KivrelManager shared by all Kivrel controllers. It covers the current
 * argument, the time remembered for each argument, the toolbar callback the fixture records in
 * shown(), and how registering controllers decides when the manager resets. Switching arguments
 * stores the scene time under the argument being left. It then moves the time slider to the time
 * remembered for the new argument, or to 0 when there is none.
 */
#include "kivrel_class_descs.h"
#include "kivrel_fixture.h"

using namespace kivrel_test;
using ::testing::ElementsAre;

namespace {

using KivrelManagerTest = KivrelTest;

TEST_F(KivrelManagerTest, EachArgumentRemembersTheTimeLastUsedForIt) {
    // make registers one controller, so the manager has a controller to drive.
    make();
    IKivrelManager& manager = kivrelManager();
    manager.SetCurrentArgument(1);
    moveTo(40);
    manager.SetCurrentArgument(2);  // never used: time 0
    EXPECT_EQ(now(), 0);
    moveTo(15);
    manager.SetCurrentArgument(1);
    // Argument 1 was left at 40.
    EXPECT_EQ(now(), 40);
    manager.SetCurrentArgument(2);
    // Argument 2 was left at 15 when the switch back to 1 happened.
    EXPECT_EQ(now(), 15);
    EXPECT_EQ(manager.GetCurrentArgument(), 2);
    // Every call reports to the toolbar once, even for an argument seen before.
    EXPECT_THAT(shown(), ElementsAre(1, 2, 1, 2));
}

TEST_F(KivrelManagerTest, SettingTheCurrentArgumentAgainKeepsTheTimeAndRevalidatesEveryController) {
    FloatKivrelControl* first = make();
    FloatKivrelControl* second = make();
    first->AppendNewController();
    second->AppendNewController();  // both entries active on argument 0
    moveTo(50);
    owner(0).messages.clear();
    owner(1).messages.clear();

    // Choosing the current argument again moves no time and keeps the active entries, yet each
    // owner still hears that the sub-anim structure changed.
    kivrelManager().SetCurrentArgument(0);
    EXPECT_EQ(now(), 50);
    EXPECT_EQ(first->GetActiveIndex(), 0);
    EXPECT_EQ(second->GetActiveIndex(), 0);
    EXPECT_GE(owner(0).count(REFMSG_SUBANIM_STRUCTURE_CHANGED), 1);
    EXPECT_GE(owner(1).count(REFMSG_SUBANIM_STRUCTURE_CHANGED), 1);

    kivrelManager().SetCurrentArgument(3);
    // No entry sits on argument 3, so neither controller keeps an active entry.
    EXPECT_EQ(first->GetActiveIndex(), -1);
    EXPECT_EQ(second->GetActiveIndex(), -1);
}

TEST_F(KivrelManagerTest, ArgumentTimeIsNowForTheCurrentArgumentAndRememberedForOthers) {
    make();
    KivrelManager& manager = kivrelManager();
    manager.SetCurrentArgument(1);
    EXPECT_EQ(manager.GetArgumentTime(9, 300), 0);  // unknown: entered with 0
    EXPECT_EQ(manager.GetArgumentTime(1, 70), 70);  // current: remembered
    moveTo(200);
    manager.SetCurrentArgument(9);
    // Argument 9 was only asked about and never left, so switching to it lands at 0.
    EXPECT_EQ(now(), 0);
    // Leaving argument 1 stored the scene time 200, and the time passed in no longer counts.
    EXPECT_EQ(manager.GetArgumentTime(1, 500), 200);
}

TEST_F(KivrelManagerTest, TheLastControllerLeavingResetsTheManager) {
    make();
    make();
    kivrelManager().SetCurrentArgument(4);
    moveTo(80);
    kivrelManager().SetCurrentArgument(5);

    drop(0);
    // While one controller remains, the manager keeps its state.
    EXPECT_EQ(kivrelManager().GetCurrentArgument(), 5);
    drop(0);
    // Dropping the last controller resets the argument to -1 and reports -1 to the toolbar.
    EXPECT_EQ(kivrelManager().GetCurrentArgument(), -1);
    EXPECT_EQ(shown().back(), -1);

    make();
    kivrelManager().SetCurrentArgument(4);
    EXPECT_EQ(now(), 0);  // 80 was forgotten
}

TEST_F(KivrelManagerTest, RegistrationIgnoresNullUnknownAndRepeatedControllers) {
    FloatKivrelControl* c = make();
    KivrelManager& manager = kivrelManager();
    // A null controller is refused.
    EXPECT_FALSE(manager.RegisterController(nullptr));
    EXPECT_TRUE(manager.RegisterController(c));  // already there
    manager.SetCurrentArgument(6);
    manager.UnregisterController(nullptr);
    // A pointer that was never registered is ignored, so the current argument stays at 6.
    manager.UnregisterController(reinterpret_cast<Kivrel*>(&manager));
    EXPECT_EQ(manager.GetCurrentArgument(), 6);
    manager.UnregisterController(c);  // once is enough: it was one registration
    EXPECT_EQ(manager.GetCurrentArgument(), -1);
    manager.RegisterController(c);  // the controller still lives: keep the books right for its destructor
}

TEST_F(KivrelManagerTest, TheClassDescriptorActsOnTheOneManager) {
    make();
    KivrelManagerClassDesc& desc = kivrelManagerDesc;
    // Create hands out the one manager instead of making a new object.
    EXPECT_EQ(desc.Create(FALSE), static_cast<IKivrelManager*>(&kivrelManager()));
    // The descriptor forwards the argument calls both ways, and each set reaches the toolbar.
    desc.SetCurrentArgument(6);
    EXPECT_EQ(kivrelManager().GetCurrentArgument(), 6);
    kivrelManager().SetCurrentArgument(7);
    EXPECT_EQ(desc.GetCurrentArgument(), 7);
    EXPECT_THAT(shown(), ElementsAre(6, 7));

    EXPECT_EQ(desc.ClassID(), Class_ID(0x1b852c15, 0x6d124382));
    EXPECT_EQ(desc.SuperClassID(), 0x900Fu);
    EXPECT_EQ(MSTR(desc.ClassName()), u"Kivrel Manager");
    EXPECT_EQ(MSTR(desc.InternalName()), u"Kivrel Manager");
    EXPECT_EQ(MSTR(desc.Category()), u"");
    EXPECT_TRUE(desc.IsPublic());
    EXPECT_EQ(desc.HInstance(), kivrelModuleHandle());
}

}  // namespace
