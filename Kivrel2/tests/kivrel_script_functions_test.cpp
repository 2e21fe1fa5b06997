// The script functions through the built module, as a script calls them: argument counts, conversions, what
// each does to the controllers and the current argument, and what it returns.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/host_classes.h"
#include "host/interface.h"
#include "host/plugin_manager.h"
#include "host/script_function.h"
#include "host/testing/reset.h"
#include "host/text.h"
#include "kivrel/IKivrel.h"
#include "kivrel_fixture.h"
#include "kivrel_manager.h"

namespace {

using kivrel_test::Owner;

// Each test loads the built module, fetches its argument manager and holds every controller it
// makes in an Owner until TearDown, so that controllers go before the module that made them is
// unloaded.
class KivrelScriptFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        plugins_.load(KX_KIVREL_MODULE);
        // The manager comes out of the loaded module rather than being built here, so the script
        // functions called below act on this same instance.
        manager_ = static_cast<IKivrelManager*>(plugins_.create(0x900F, Class_ID(0x1b852c15, 0x6d124382)));
        ASSERT_NE(manager_, nullptr);
    }
    void TearDown() override {
        // Order matters: script values are collected and owned controllers released while the
        // module is still loaded, and the host is reset last so the next test starts from its
        // initial time and state.
        hoststub::collect_values();
        owners_.clear();
        plugins_.unload_all();
        hoststub::testing::reset_host();
    }

    // Calls the named script function through the host as a script would; argument count and
    // conversion failures arrive as the ArgCountError and ConversionError exceptions the tests
    // catch.
    Value* call(const char16_t* name, std::vector<Value*> args = {}) { return hoststub::call_function(name, args); }

    // A module controller of that class, kept until the test ends.
    IKivrel* make(Class_ID cid = KIVREL_FLOAT_CLASS_ID, SClass_ID sid = CTRL_FLOAT_CLASS_ID) {
        // The object is created by the plug-in manager from its super class and class ID and
        // handed to keep, so the caller gets a pointer it does not own.
        return static_cast<IKivrel*>(keep(static_cast<Control*>(plugins_.create_object(sid, cid))));
    }
    Control* keep(Control* c) {
        // The Owner lives until owners_ is cleared; the same pointer is returned so calls can be
        // nested.
        owners_.push_back(std::make_unique<Owner>(c));
        return c;
    }
    // Entries on these arguments, none active.
    IKivrel* makeWithEntries(std::initializer_list<int> arguments) {
        IKivrel* c = make();
        for (int argument : arguments)
            c->SetEntryArgument(c->AppendNewController(), argument);
        // Appending can leave an entry active, so the active index is cleared after all entries
        // exist; {2, 5, 5} gives indices 0 to 2 with those arguments and none active.
        c->SetActiveIndex(-1);
        return c;
    }

    static TimeValue now() { return GetCOREInterface()->GetTime(); }
    static void moveTo(TimeValue t) { GetCOREInterface()->SetTime(t); }

    hoststub::PluginManager plugins_;
    IKivrelManager* manager_ = nullptr;
    // Declared after plugins_, so even without TearDown's clear these owners are destroyed before
    // the plug-in manager.
    std::vector<std::unique_ptr<Owner>> owners_;
};

TEST_F(KivrelScriptFunctions, AWrongArgumentCountFailsNamingTheFunctionAndBothCounts) {
    struct Case {
        const char16_t* name;
        int expected;
        int given;
    };
    const Case cases[] = {
        {u"ActivateCurrentArgument", 1, 0}, {u"AppendCurrentArgument", 1, 2}, {u"RemoveCurrentArgument", 1, 0},
        {u"SetCurrentArgument", 1, 2},      {u"CreateFloatKivrel", 0, 1},     {u"CreatePoint3Kivrel", 0, 1},
        {u"CreatePositionKivrel", 0, 1},    {u"CreateRotationKivrel", 0, 2},  {u"CreateScaleKivrel", 0, 1},
        {u"CreateVisibilityKivrel", 0, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(hoststub::to_utf8(k.name));
        std::vector<Value*> args;
        // Interned integers 0 to given-1 are valid values, so only the count can make the call
        // fail.
        for (int i = 0; i < k.given; ++i)
            args.push_back(Integer::intern(i));
        try {
            call(k.name, args);
            // Reached only when the call returned; an exception of any other type escapes the loop
            // and fails the test as an error.
            ADD_FAILURE() << "no error";
        } catch (const ArgCountError& e) {
            EXPECT_EQ(e.function(), k.name);
            EXPECT_EQ(e.expected(), k.expected);
            EXPECT_EQ(e.given(), k.given);
        }
    }
    // None of the failed calls may change the current argument, still at its initial -1.
    EXPECT_EQ(manager_->GetCurrentArgument(), -1);
}

TEST_F(KivrelScriptFunctions, EachCreatorMakesAnEmptyControllerOfItsKindWithItsStaticSubController) {
    struct Case {
        const char16_t* name;
        Class_ID cid;
        SClass_ID sid;
        const char16_t* description;
    };
    const Case cases[] = {
        {u"CreateFloatKivrel", KIVREL_FLOAT_CLASS_ID, CTRL_FLOAT_CLASS_ID, u"Controller:Kivrel Float"},
        {u"CreatePoint3Kivrel", KIVREL_POINT3_CLASS_ID, CTRL_POINT3_CLASS_ID, u"Controller:Kivrel Point"},
        {u"CreatePositionKivrel", KIVREL_POSITION_CLASS_ID, CTRL_POSITION_CLASS_ID, u"Controller:Kivrel Position"},
        {u"CreateRotationKivrel", KIVREL_ROTATION_CLASS_ID, CTRL_ROTATION_CLASS_ID, u"Controller:Kivrel Rotation"},
        {u"CreateScaleKivrel", KIVREL_SCALE_CLASS_ID, CTRL_SCALE_CLASS_ID, u"Controller:Kivrel Scale"},
        {u"CreateVisibilityKivrel", KIVREL_VISIBILITY_CLASS_ID, CTRL_FLOAT_CLASS_ID, u"Controller:Kivrel Visibility"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(hoststub::to_utf8(k.name));
        auto* result = dynamic_cast<MAXControl*>(call(k.name));
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->flags(), 0);
        EXPECT_EQ(result->describe(), k.description);
        // keep takes the returned controller over so that TearDown releases it.
        Control* c = keep(result->to_controller());
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->ClassID(), k.cid);
        EXPECT_EQ(c->SuperClassID(), k.sid);
        auto* kivrel = static_cast<IKivrel*>(c);
        EXPECT_EQ(kivrel->GetControllerCount(), 0);
        EXPECT_EQ(kivrel->GetActiveIndex(), -1);
        // Reference 0 is the static sub-controller the creator attaches; the entry list itself is
        // empty.
        EXPECT_NE(c->GetReference(0), nullptr);
    }
}

TEST_F(KivrelScriptFunctions, SetCurrentArgumentMovesTheTimeSliderToThatArgumentsTimeAndReturnsItsArgument) {
    manager_->SetCurrentArgument(3);
    moveTo(120);
    // Argument 3 was left at time 120, and making 5 current returns the slider to 0, which the
    // next line checks.
    manager_->SetCurrentArgument(5);
    ASSERT_EQ(now(), 0);

    Value* three = Integer::intern(3);
    EXPECT_EQ(call(u"SetCurrentArgument", {three}), three);
    EXPECT_EQ(manager_->GetCurrentArgument(), 3);
    EXPECT_EQ(now(), 120);

    // A string is not converted to an integer even when it spells one, and the failed call leaves
    // 3 current.
    EXPECT_THROW(call(u"SetCurrentArgument", {new String(u"3")}), ConversionError);
    EXPECT_EQ(manager_->GetCurrentArgument(), 3);
}

TEST_F(KivrelScriptFunctions, AppendCurrentArgumentAddsAnEntryForTheCurrentArgumentAndLeavesTheTimeSlider) {
    struct Case {
        int current;
        int active;  // the new entry stays active only when its argument is the 0 that appending made current
    };
    // Current 7 gives an entry for 7 and none active, -1 gives an entry for -1 and none active,
    // and 0 gives an entry for 0 that is active.
    for (const Case& k : {Case{7, -1}, Case{-1, -1}, Case{0, 0}}) {
        SCOPED_TRACE(k.current);
        IKivrel* c = make();
        manager_->SetCurrentArgument(k.current);
        moveTo(200);

        Value* arg = MAXControl::intern(c);
        EXPECT_EQ(call(u"AppendCurrentArgument", {arg}), arg);
        ASSERT_EQ(c->GetControllerCount(), 1);
        EXPECT_EQ(c->GetEntryArgument(0), k.current);
        EXPECT_EQ(c->GetEntryName(0), u"Event");
        EXPECT_NE(c->GetController(0), nullptr);
        EXPECT_EQ(c->GetActiveIndex(), k.active);
        EXPECT_EQ(manager_->GetCurrentArgument(), k.current);
        EXPECT_EQ(now(), 200);
        // Releasing each case's controller here keeps it from living on into the next case.
        owners_.clear();
    }
}

TEST_F(KivrelScriptFunctions, ActivateAndRemoveActOnTheEntryOfTheCurrentArgument) {
    IKivrel* c = makeWithEntries({2, 5, 5});
    manager_->SetCurrentArgument(5);
    Value* arg = MAXControl::intern(c);

    EXPECT_EQ(call(u"ActivateCurrentArgument", {arg}), arg);
    // Of the two entries for 5, activation picks index 1, the first one.
    EXPECT_EQ(c->GetActiveIndex(), 1);

    EXPECT_EQ(call(u"RemoveCurrentArgument", {arg}), arg);
    // One entry for 5 is removed with the activation, leaving arguments 2 and 5 and no active
    // index.
    ASSERT_EQ(c->GetControllerCount(), 2);
    EXPECT_EQ(c->GetEntryArgument(0), 2);
    EXPECT_EQ(c->GetEntryArgument(1), 5);
    EXPECT_EQ(c->GetActiveIndex(), -1);

    // No entry for the current argument: removing changes nothing, activating clears the current argument.
    manager_->SetCurrentArgument(9);
    call(u"RemoveCurrentArgument", {arg});
    EXPECT_EQ(c->GetControllerCount(), 2);
    call(u"ActivateCurrentArgument", {arg});
    EXPECT_EQ(c->GetActiveIndex(), -1);
    // Activation without a matching entry also clears the manager's current argument to -1.
    EXPECT_EQ(manager_->GetCurrentArgument(), -1);
}

TEST_F(KivrelScriptFunctions, ControllerFunctionsPassOverEverythingButKivrelControllers) {
    Control* host = keep(NewDefaultFloatController());
    manager_->SetCurrentArgument(6);
    for (const char16_t* name : {u"ActivateCurrentArgument", u"AppendCurrentArgument", u"RemoveCurrentArgument"}) {
        SCOPED_TRACE(hoststub::to_utf8(name));
        // A host float controller and a null controller are both returned unchanged, and the
        // current argument stays 6.
        for (Value* arg : {MAXControl::intern(host), MAXControl::intern(nullptr)})
            EXPECT_EQ(call(name, {arg}), arg);
        EXPECT_EQ(manager_->GetCurrentArgument(), 6);
        EXPECT_THROW(call(name, {Integer::intern(1)}), ConversionError);
    }
}

}  // namespace
