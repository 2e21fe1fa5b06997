/*
 * Tests the core entry model of the Kivrel controllers, mostly through FloatKivrelControl. Each
 * entry holds a sub-controller, a name and an argument, at most one entry is active, and a shared
 * manager holds the current argument that the controllers keep in step with their active entries.
 * The tests cover neutral answers for bad indices and appending and removing entries. They also
 * cover the reference layout (entries first, the static sub-controller last), which key tools
 * reach, missing sub-controllers and the time range. The rest checks slot type checks, cloning,
 * static mode messages and the parameter dimension.
 */
#include <gmock/gmock.h>

#include "host/cust_attrib.h"
#include "kivrel_fixture.h"

using namespace kivrel_test;
namespace calls = hoststub::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using KivrelCoreTest = KivrelTest;

TEST_F(KivrelCoreTest, IndicesOutsideTheEntriesAnswerNeutrallyAndChangeNothing) {
    FloatKivrelControl* c = make();
    c->AppendNewController();
    c->SetEntryName(0, u"Door");
    // Both -1 and 1 (one past the only entry) lie outside. Each getter answers with a neutral
    // value and each setter answers false.
    for (int index : {-1, 1}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(c->GetController(index), nullptr);
        EXPECT_EQ(c->GetEntryArgument(index), -1);
        EXPECT_EQ(c->GetEntryName(index), u"");
        EXPECT_FALSE(c->SetEntryName(index, u"x"));
        EXPECT_FALSE(c->SetEntryArgument(index, 4));
        EXPECT_FALSE(c->RemoveController(index));
    }
    // The entry's count, name and argument are unchanged, so the refused calls had no side effect.
    EXPECT_EQ(c->GetControllerCount(), 1);
    EXPECT_EQ(c->GetEntryName(0), u"Door");
    EXPECT_EQ(c->GetEntryArgument(0), 0);
}

TEST_F(KivrelCoreTest, AppendingMakesTheNewEntryActiveAndItsArgumentCurrent) {
    FloatKivrelControl* c = make();
    Control* rest = static_cast<Control*>(c->GetReference(0));
    ASSERT_NE(rest, nullptr);
    // Appending null is refused with -1 and adds no entry.
    EXPECT_EQ(c->AppendController(nullptr), -1);
    EXPECT_EQ(c->GetControllerCount(), 0);

    // The current argument is set to 7 first, so the test can show that appending replaces it with
    // the new entry's argument, 0.
    kivrelManager().SetCurrentArgument(7);
    Control* sub = NewDefaultFloatController();
    EXPECT_EQ(c->AppendController(sub), 0);
    EXPECT_EQ(c->GetEntryArgument(0), 0);
    // A new entry starts with argument 0 and the name "Event".
    EXPECT_EQ(c->GetEntryName(0), u"Event");
    EXPECT_EQ(c->GetActiveIndex(), 0);
    EXPECT_EQ(kivrelManager().GetCurrentArgument(), 0);

    // References: the entries first, the static one last; the static one is no listed sub-animatable.
    EXPECT_EQ(c->NumSubs(), 1);
    // There are two references, the one entry and the static sub-controller. NumSubs counts only
    // the entry, yet SubAnim(1) still answers the static one, and only index 2 is out of range.
    EXPECT_EQ(c->NumRefs(), 2);
    EXPECT_EQ(c->GetReference(0), sub);
    EXPECT_EQ(c->GetReference(1), rest);
    EXPECT_EQ(c->SubAnim(0), sub);
    EXPECT_EQ(c->SubAnim(1), rest);
    EXPECT_EQ(c->SubAnim(2), nullptr);
    // The controller is the only dependent of the appended sub-controller, so appending made
    // exactly one reference to it.
    EXPECT_THAT(sub->Dependents(), ElementsAre(c));
}

TEST_F(KivrelCoreTest, AppendingItselfIsRefusedAndLeavesNoEntry) {
    FloatKivrelControl* c = make();
    // A controller cannot take itself as an entry. It returns -1, and NumRefs stays at 1, the
    // static sub-controller alone.
    EXPECT_EQ(c->AppendController(c), -1);
    EXPECT_EQ(c->GetControllerCount(), 0);
    EXPECT_EQ(c->NumRefs(), 1);
}

TEST_F(KivrelCoreTest, RemovingEntriesKeepsTheActiveEntryOrDropsIt) {
    FloatKivrelControl* c = make();
    for (const char16_t* name : {u"a", u"b", u"c"})
        c->SetEntryName(c->AppendNewController(), name);
    // Each append makes its entry active, so after three appends the last one, index 2, is active.
    ASSERT_EQ(c->GetActiveIndex(), 2);
    Control* removed = c->GetController(0);
    Owner watcher(removed);  // keeps it alive to see that the controller let go of it

    // Removing an entry in front of the active one lowers the active index by one (2 to 1), so the
    // same entry "c" stays active.
    EXPECT_TRUE(c->RemoveController(0));
    // Only the watcher is left as a dependent: the controller let go of its reference when it
    // removed the entry.
    EXPECT_THAT(removed->Dependents(), ElementsAre(&watcher));
    EXPECT_EQ(c->GetControllerCount(), 2);
    EXPECT_EQ(c->GetActiveIndex(), 1);
    EXPECT_EQ(c->GetEntryName(1), u"c");
    // Three references remain: two entries plus the static sub-controller.
    EXPECT_EQ(c->NumRefs(), 3);

    // Removing the active entry leaves no entry active (-1); the activity does not pass to a
    // neighbour.
    EXPECT_TRUE(c->RemoveController(1));
    EXPECT_EQ(c->GetActiveIndex(), -1);
    EXPECT_EQ(c->GetEntryName(0), u"b");

    kivrelManager().SetCurrentArgument(8);
    // RemoveByCurrentArgument removes nothing while no entry's argument equals the current
    // argument 8.
    EXPECT_FALSE(c->RemoveByCurrentArgument());
    EXPECT_EQ(c->GetControllerCount(), 1);

    // Entry 0 is inactive, so giving it 8 leaves the current argument alone; the removal by
    // current argument then matches it.
    c->SetEntryArgument(0, 8);
    EXPECT_TRUE(c->RemoveByCurrentArgument());
    EXPECT_EQ(c->GetControllerCount(), 0);
}

TEST_F(KivrelCoreTest, ActivatingByTheCurrentArgumentClearsItWhenNoEntryMatches) {
    FloatKivrelControl* first = make();
    FloatKivrelControl* second = make();
    FloatKivrelControl* third = make();
    first->AppendNewController();
    second->AppendNewController();
    third->AppendNewController();
    // Third's only entry is made inactive first, so the argument change on the next line stays
    // local to it.
    third->SetActiveIndex(-1);
    third->SetEntryArgument(0, 5);  // not active: the current argument stays 0
    ASSERT_EQ(kivrelManager().GetCurrentArgument(), 0);
    // First's append made its entry active, and second's too.
    ASSERT_EQ(first->GetActiveIndex(), 0);

    // With 0 current and third's only entry at 5, nothing matches. The current argument becomes
    // -1, and first and second lose their active entries as well, so the clearing reaches the
    // other controllers through the manager.
    third->ActivateByCurrentArgument();
    EXPECT_EQ(third->GetActiveIndex(), -1);
    EXPECT_EQ(kivrelManager().GetCurrentArgument(), -1);
    EXPECT_EQ(first->GetActiveIndex(), -1);
    EXPECT_EQ(second->GetActiveIndex(), -1);

    kivrelManager().SetCurrentArgument(5);
    // Now 5 is current, so the matching entry becomes active and the current argument stays 5.
    third->ActivateByCurrentArgument();
    EXPECT_EQ(third->GetActiveIndex(), 0);
    EXPECT_EQ(kivrelManager().GetCurrentArgument(), 5);
}

TEST_F(KivrelCoreTest, ChangingTheActiveEntrysArgumentMakesItCurrent) {
    FloatKivrelControl* c = make();
    c->AppendNewController();
    c->AppendNewController();
    // The time is moved to 30 so that its reset to 0 shows below: the new current argument, 12,
    // has not been used before.
    moveTo(30);
    // Entry 1 is active as the last one appended, so its new argument becomes current.
    EXPECT_TRUE(c->SetEntryArgument(1, 12));
    EXPECT_EQ(kivrelManager().GetCurrentArgument(), 12);
    EXPECT_EQ(now(), 0);
    EXPECT_EQ(c->GetActiveIndex(), 1);

    EXPECT_TRUE(c->SetEntryArgument(0, 3));  // not active
    EXPECT_EQ(kivrelManager().GetCurrentArgument(), 12);
}

TEST_F(KivrelCoreTest, AnIndexBeyondTheEntriesThrowsBeforeAnythingIsStored) {
    FloatKivrelControl* c = make();
    c->AppendNewController();
    kivrelManager().SetCurrentArgument(0);
    // The count recorded before the calls must not grow, because a throwing SetActiveIndex must
    // neither store nor show anything.
    const auto shownBefore = shown().size();
    float value = 1;
    for (int index : {1, 5}) {
        try {
            // Index 1 is one past the only entry and 5 is far beyond it. Both throw
            // std::out_of_range from a vector bounds check.
            c->SetActiveIndex(index);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "invalid vector subscript");
        }
    }
    // The active entry is still 0, and nothing more was shown.
    EXPECT_EQ(c->GetActiveIndex(), 0);
    EXPECT_EQ(shown().size(), shownBefore);
    // SetArgValue checks its entry index the same way for 1 and -1 and throws rather than ignoring
    // the call.
    EXPECT_THROW(c->SetArgValue(1, 0, &value), std::out_of_range);
    EXPECT_THROW(c->SetArgValue(-1, 0, &value), std::out_of_range);
}

TEST_F(KivrelCoreTest, SubAnimationNamesMarkTheActiveEntryAndTheCurrentArgument) {
    FloatKivrelControl* c = make();
    // There are four entries, and entry 3 is active as the last appended.
    for (int i = 0; i < 4; ++i)
        c->AppendNewController();
    c->SetEntryArgument(0, 3);
    c->SetEntryArgument(1, 5);  // inactive but current, below
    c->SetEntryArgument(3, 5);  // active: 5 becomes current
    c->SetEntryName(3, u"Door");
    c->SetEntryArgument(2, 42);
    c->GetController(2)->DeleteThis();  // a missing sub-controller has no name

    // Each name is a marker, then the argument, then ": " and the entry name. The marker is "->"
    // for the active entry and three spaces otherwise, and the argument is in angle brackets when
    // it equals the current one. For example, entry 1 holds the current 5 but is inactive, so it
    // reads "   <5>: Event".
    EXPECT_EQ(c->SubAnimName(0), u"   3: Event");
    EXPECT_EQ(c->SubAnimName(1), u"   <5>: Event");
    EXPECT_EQ(c->SubAnimName(2), u"");
    EXPECT_EQ(c->SubAnimName(3), u"-><5>: Door");
    // Index 4, one past the entries, names the static sub-controller; higher and negative indices
    // give empty names.
    EXPECT_EQ(c->SubAnimName(4), u"static");
    EXPECT_EQ(c->SubAnimName(5), u"");
    EXPECT_EQ(c->SubAnimName(-1), u"");
}

TEST_F(KivrelCoreTest, KeyToolsReachOnlyTheActiveEntryOutsideStaticMode) {
    FloatKivrelControl* c = make();
    c->AppendNewController();
    c->AppendNewController();
    c->SetActiveIndex(0);
    // Calls six key tools at distinct times. It keeps every recorded call except the
    // NotifyDependents and ReplaceReference ones, so that only the tools' own calls are compared.
    auto run = [&] {
        calls::clear_calls();
        std::vector<TimeValue> times;
        c->IsKeyAtTime(10, 0);
        c->GetKeyTimes(times, FOREVER, 0);
        c->AddNewKey(20, 0);
        c->NotifyForeground(30);
        c->CommitValue(40);
        c->MouseCycleStarted(50);
        std::vector<std::string> reached;
        for (const std::string& call : calls::calls())
            if (call.find("NotifyDependents") == std::string::npos && call.find("ReplaceReference") == std::string::npos)
                reached.push_back(call);
        return reached;
    };
    calls::record_calls(true);
    // With entry 0 active outside static mode, each tool reaches a sub-controller with the time it
    // was given. The CommitValue(0) and MouseCycleStarted(0) records are the only ones left in the
    // two runs below.
    EXPECT_THAT(run(), ElementsAre("IsKeyAtTime(10,0)", "GetKeyTimes(0)", "AddNewKey(20,0)", "NotifyForeground(30)",
                                   "CommitValue(0)", "CommitValue(40)", "MouseCycleStarted(0)",
                                   "MouseCycleStarted(50)"));
    // AddNewKey went to the active entry 0 only, so entry 1 has no key.
    EXPECT_EQ(c->GetController(0)->NumKeys(), 1);
    EXPECT_EQ(c->GetController(1)->NumKeys(), 0);

    c->SetStaticMode(true);
    // In static mode the entry-bound calls stop, and no active entry has the same effect below.
    EXPECT_THAT(run(), ElementsAre("CommitValue(0)", "MouseCycleStarted(0)"));
    c->SetStaticMode(false);
    c->SetActiveIndex(-1);
    EXPECT_THAT(run(), ElementsAre("CommitValue(0)", "MouseCycleStarted(0)"));
    calls::record_calls(false);
}

TEST_F(KivrelCoreTest, AMissingSubControllerContributesNothingAndAnswersNothing) {
    FloatKivrelControl* c = make();
    // The absolute value sums the static value and the entries' values: 1 + 2 + 3 = 6.
    setConstant(static_cast<Control*>(c->GetReference(0)), 1.0f);
    for (float v : {2.0f, 3.0f})
        setConstant(c->GetController(c->AppendNewController()), v);
    ASSERT_EQ(c->GetActiveIndex(), 1);
    EXPECT_EQ(absoluteAt<float>(c, 0), 6.0f);

    // Deleting the active entry's sub-controller keeps the entry, now with a null controller, and
    // its 3 drops out of the sum: 1 + 2 = 3.
    c->GetController(1)->DeleteThis();
    EXPECT_EQ(c->GetControllerCount(), 2);
    EXPECT_EQ(c->GetController(1), nullptr);
    EXPECT_EQ(absoluteAt<float>(c, 0), 3.0f);

    std::vector<TimeValue> times;
    TimeValue next = 0;
    // With the active entry's controller gone, key queries answer false or zero, and key edits and
    // commits do nothing.
    EXPECT_FALSE(c->IsKeyAtTime(0, 0));
    EXPECT_FALSE(c->IsKeyable());
    EXPECT_FALSE(c->GetNextKeyTime(0, 0, next));
    EXPECT_EQ(c->GetKeyTimes(times, FOREVER, 0), 0);
    c->AddNewKey(0, 0);
    c->CommitValue(0);

    // Even with animation on, setting a value through the missing active entry or through
    // SetArgValue on entry 1 leaves the sum at 3.
    AnimateOn();
    float value = 10;
    c->SetValue(0, &value);  // the active entry is the target, and it is gone
    c->SetArgValue(1, 0, &value);
    EXPECT_EQ(absoluteAt<float>(c, 0), 3.0f);
    EXPECT_TRUE(c->GetTimeRange(0).Empty());
}

TEST_F(KivrelCoreTest, TimeRangeIsTheUnionOfTheEntriesRanges) {
    FloatKivrelControl* c = make();
    // With no entries the range is NEVER, not an empty interval at time 0.
    EXPECT_EQ(c->GetTimeRange(0), NEVER);
    auto* rest = static_cast<hoststub::LinearFloatControl*>(c->GetReference(0));
    rest->SetKey(-500, 1);  // the static sub-controller does not count
    rest->SetKey(9000, 1);
    // There are five entries, two of them without keys. The union of [10,20], [5,15] and [18,18]
    // is [5,20], and the static keys at -500 and 9000 stay outside it.
    const std::vector<std::vector<TimeValue>> keys = {{}, {10, 20}, {}, {5, 15}, {18}};
    for (const auto& times : keys) {
        auto* sub = static_cast<hoststub::LinearFloatControl*>(c->GetController(c->AppendNewController()));
        for (TimeValue t : times)
            sub->SetKey(t, 1);
    }
    EXPECT_EQ(c->GetTimeRange(0), Interval(5, 20));
}

TEST_F(KivrelCoreTest, AssigningReplacesAnEntryOrTheStaticSubController) {
    FloatKivrelControl* c = make();
    c->AppendNewController();
    // Earlier messages are cleared, so the counts below come from the assignment alone.
    owner().messages.clear();

    Control* entry = NewDefaultFloatController();
    // Replacing entry 0 sends the owner exactly one change message and one sub-animatable
    // structure message.
    EXPECT_TRUE(c->AssignController(entry, 0));
    EXPECT_EQ(c->GetController(0), entry);
    EXPECT_EQ(owner().count(REFMSG_CHANGE), 1);
    EXPECT_EQ(owner().count(REFMSG_SUBANIM_STRUCTURE_CHANGED), 1);

    Control* rest = NewDefaultFloatController();
    // Sub index 1, one past the entries, is the static sub-controller and maps to reference 1.
    EXPECT_TRUE(c->AssignController(rest, 1));
    EXPECT_EQ(c->GetReference(1), rest);
    EXPECT_EQ(c->SubNumToRefNum(1), 1);

    Control* spare = NewDefaultFloatController();
    // Indices 2 and -1 are refused and map to no reference; the spare is never owned, so the test
    // deletes it.
    EXPECT_FALSE(c->AssignController(spare, 2));
    EXPECT_FALSE(c->AssignController(spare, -1));
    EXPECT_EQ(c->SubNumToRefNum(2), -1);
    spare->DeleteThis();
}

// Stands for a plug-in object that is no controller, such as a material attribute.
class NotAController : public ReferenceTarget {
public:
    // Reports the custom attribute super class, so the slot checks meet an object that is not a
    // controller.
    SClass_ID SuperClassID() override { return CUST_ATTRIB_CLASS_ID; }
};

// Values pass through untyped pointers: a slot given a controller of another kind, or no controller at all, would
// have its static value or entries read into (or written from) a value of the wrong size.
TEST_F(KivrelCoreTest, SlotsTakeOnlyControllersOfTheControllersOwnKind) {
    // As the host restores a saved controller: created while loading, then its references set by the host.
    auto* position = make<PositionKivrelControl>(TRUE);
    // A scale controller offered to a position controller is refused as reference 0 while loading,
    // by assignment and by appending, and it gains no dependent.
    Control* scale = CreateHostController(CTRL_SCALE_CLASS_ID, LINEAR_SCALE_CLASS_ID);
    EXPECT_EQ(position->ReplaceReference(0, scale), REF_FAIL);
    EXPECT_EQ(position->GetReference(0), nullptr);
    EXPECT_THAT(scale->Dependents(), IsEmpty());
    Point3 rest(7, 7, 7);
    // With no static sub-controller, GetStaticValue leaves its output untouched, so the 7s
    // survive.
    position->GetStaticValue(&rest, CTRL_ABSOLUTE);
    EXPECT_EQ(rest, Point3(7, 7, 7));
    EXPECT_FALSE(position->AssignController(scale, 0));
    EXPECT_EQ(position->AppendController(scale), -1);
    EXPECT_EQ(position->GetControllerCount(), 0);
    scale->DeleteThis();

    FloatKivrelControl* number = make();
    number->AppendNewController();
    Control* entry = number->GetController(0);
    auto* attribute = new NotAController;
    // Assigning a non-controller is refused and keeps the old entry, but ReplaceReference fails
    // and still leaves the slot empty.
    EXPECT_FALSE(number->AssignController(attribute, 0));
    EXPECT_EQ(number->GetController(0), entry);
    EXPECT_EQ(number->ReplaceReference(0, attribute), REF_FAIL);
    EXPECT_EQ(number->GetController(0), nullptr);  // left empty, as a restore leaves it
    EXPECT_THAT(attribute->Dependents(), IsEmpty());
    attribute->DeleteThis();
    // The emptied entry adds nothing, and with the static value the sum is 0.
    EXPECT_EQ(absoluteAt<float>(number, 0), 0.0f);

    // Visibility holds float controllers too; the on/off kind is one of them.
    auto* visibility = make<VisibilityKivrelControl>();
    // Visibility accepts a default float controller as an entry and refuses a Point3 controller.
    EXPECT_EQ(visibility->AppendController(NewDefaultFloatController()), 0);
    Control* point = NewDefaultPoint3Controller();
    EXPECT_EQ(visibility->AppendController(point), -1);
    point->DeleteThis();
}

TEST_F(KivrelCoreTest, CloneCopiesEntriesAndClonesEverySubController) {
    FloatKivrelControl* c = make();
    setConstant(static_cast<Control*>(c->GetReference(0)), 1.5f);
    c->AppendNewController();
    c->AppendNewController();
    c->SetEntryArgument(0, 4);
    c->SetEntryName(1, u"Lid");
    setConstant(c->GetController(1), 2.0f);
    // Static mode is set on the source only to show that the clone does not copy it.
    c->SetStaticMode(true);

    RemapDir remap;
    // CloneRef copies each entry's argument and name and the active index. Each of the three
    // references (two entries and the static one) is cloned rather than shared.
    auto* copy = static_cast<Kivrel*>(remap.CloneRef(c));
    Owner keep(copy);
    EXPECT_EQ(copy->ClassID(), KIVREL_FLOAT_CLASS_ID);
    ASSERT_EQ(copy->GetControllerCount(), 2);
    EXPECT_EQ(copy->GetEntryArgument(0), 4);
    EXPECT_EQ(copy->GetEntryName(1), u"Lid");
    EXPECT_EQ(copy->GetActiveIndex(), 1);
    EXPECT_FALSE(copy->IsStaticMode());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(copy->GetReference(i), nullptr);
        EXPECT_NE(copy->GetReference(i), c->GetReference(i));
    }
    // The static sub-controller is reference 2 and keeps its 1.5. The sum is 1.5 + 2.0 (entry 1) +
    // 0 (entry 0) = 3.5.
    EXPECT_EQ(absoluteAt<float>(static_cast<Control*>(copy->GetReference(2)), 0), 1.5f);
    EXPECT_EQ(absoluteAt<float>(copy, 0), 3.5f);
}

TEST_F(KivrelCoreTest, StaticModeNotifiesOnlyWhenItChanges) {
    FloatKivrelControl* c = make();
    owner().messages.clear();
    // Setting static mode to the value it already has sends nothing; changing it sends exactly one
    // REFMSG_CHANGE.
    c->SetStaticMode(false);
    EXPECT_THAT(owner().messages, IsEmpty());
    c->SetStaticMode(true);
    EXPECT_THAT(owner().messages, ElementsAre(REFMSG_CHANGE));
    EXPECT_TRUE(c->IsStaticMode());
}

TEST_F(KivrelCoreTest, ParameterDimensionComesFromTheDependents) {
    FloatKivrelControl* c = make();
    // With no dimension from the owner the default one comes back; once the owner supplies one,
    // that one is returned.
    EXPECT_EQ(c->GetParamDimension(0), defaultDim());
    ParamDimension angle;
    owner().dimension = &angle;
    EXPECT_EQ(c->GetParamDimension(0), &angle);
    // The track parameters are edited as a whole, and the controller is not a leaf, since it holds
    // sub-controllers.
    EXPECT_EQ(c->TrackParamsType(), TRACKPARAMS_WHOLE);
    EXPECT_FALSE(c->IsLeaf());
}

}  // namespace
