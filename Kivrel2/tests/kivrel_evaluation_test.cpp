/*
 * Checks how each kind of Kivrel controller combines its static sub-controller with its entries
 * when read, and where a value goes when it is set. Each test gets its controller from the
 * fixture's make, then fills it with build, which writes constants through setConstant so no keys
 * appear. Results are compared with expectNear or with exact equality. An absolute read returns
 * the controller's own total, while a relative read applies that total onto the value the caller
 * passes in. The set tests first choose the animate mode, the active entry and static mode,
 * because these decide which sub-controller takes a change.
 */
#include <gmock/gmock.h>

#include "kivrel_fixture.h"

using namespace kivrel_test;
using hoststub::LinearFloatControl;

namespace {

class KivrelEvaluationTest : public KivrelTest {
protected:
    // The static sub-controller holds `rest`; each entry (argument 0, current) holds one of `parts`.
    template <class T, class V>
    T* build(const V& rest, const std::vector<V>& parts) {
        // make hands the controller to an Owner that the fixture keeps, so the raw pointer stays
        // valid until TearDown.
        T* c = make<T>();
        // The static sub-controller is reference 0 only while there are no entries; later tests
        // find it at the reference just past the last entry.
        setConstant(static_cast<Control*>(c->GetReference(0)), rest);
        // Parts are appended in order, so parts[i] becomes controller i.
        for (const V& part : parts)
            setConstant(c->GetController(c->AppendNewController()), part);
        return c;
    }

    template <class T, class V>
    struct Row {
        const char* what;
        V rest;
        std::vector<V> parts;
        bool staticMode;
        V expected;
    };

    template <class T, class V>
    void checkAbsolute(const std::vector<Row<T, V>>& rows) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            // A fresh controller for each row stops rows from seeing each other's entries or
            // static mode.
            T* c = build<T>(row.rest, row.parts);
            c->SetStaticMode(row.staticMode);
            expectNear(absoluteAt<V>(c, 0), row.expected);
        }
    }
};

// Axes for rotationAbout; x and z turns do not commute, so the order of entry and static rotation
// shows in the results.
const Point3 zAxis(0, 0, 1), xAxis(1, 0, 0);

TEST_F(KivrelEvaluationTest, FloatEntriesAreReadAtTheTimesOfTheirArguments) {
    // The static value is 2 and no parts are built, so each entry below can carry its own keys.
    auto* c = build<FloatKivrelControl>(2.0f, {});
    auto* remembered = static_cast<LinearFloatControl*>(c->GetController(c->AppendNewController()));
    remembered->SetKey(0, 5);
    remembered->SetKey(4800, 100);
    // Tying this entry to argument 2 makes it read at the time remembered for that argument rather
    // than at the scene time.
    c->SetEntryArgument(0, 2);
    auto* current = static_cast<LinearFloatControl*>(c->GetController(c->AppendNewController()));
    current->SetKey(0, 0);
    current->SetKey(4800, 3);
    c->SetEntryArgument(1, 1);  // argument 2 was left at time 0
    moveTo(4800);

    // 2 static + 5 (first entry at time 0, its first key) + 3 (second entry at 4800, the scene
    // time) = 10.
    EXPECT_EQ(absoluteAt<float>(c, 4800), 10.0f);
    float onto = 1;
    Interval valid = FOREVER;
    // A relative read adds the same total onto the caller's 1, giving 11; starting the validity at
    // FOREVER shows that the read narrows it to the single instant.
    c->GetValue(4800, &onto, valid, CTRL_RELATIVE);
    EXPECT_EQ(onto, 11.0f);
    EXPECT_EQ(valid, Interval(4800, 4800));
}

TEST_F(KivrelEvaluationTest, AbsoluteValuesCombineTheStaticValueAndTheEntries) {
    // In every kind, static mode drops the entries and leaves the static value, so the float sum 2
    // + 3 + 5 = 10 becomes 2.
    checkAbsolute<FloatKivrelControl, float>({
        {"no entries", 2, {}, false, 2},
        {"sum", 2, {3, 5}, false, 10},
        {"static mode", 2, {3, 5}, true, 2},
    });
    // Point3 sums per component: (1+10+0, 2+0+5, 3+0-1) = (11, 7, 2).
    checkAbsolute<Point3KivrelControl, Point3>({
        {"no entries", {1, 2, 3}, {}, false, {1, 2, 3}},
        {"sum", {1, 2, 3}, {{10, 0, 0}, {0, 5, -1}}, false, {11, 7, 2}},
        {"static mode", {1, 2, 3}, {{10, 0, 0}}, true, {1, 2, 3}},
    });
    // Position adds the translations exactly as Point3 adds its values.
    checkAbsolute<PositionKivrelControl, Point3>({
        {"no entries", {1, 2, 3}, {}, false, {1, 2, 3}},
        {"translations add", {1, 2, 3}, {{10, 0, 0}, {0, 5, -1}}, false, {11, 7, 2}},
        {"static mode", {1, 2, 3}, {{10, 0, 0}}, true, {1, 2, 3}},
    });
    // An entry turns before the static rotation: the product entry * static.
    checkAbsolute<RotationKivrelControl, Quat>({
        {"no entries", rotationAbout(xAxis, 90), {}, false, rotationAbout(xAxis, 90)},
        {"same axis", rotationAbout(zAxis, 30), {rotationAbout(zAxis, 60)}, false, rotationAbout(zAxis, 90)},
        {"entry first", rotationAbout(xAxis, 90), {rotationAbout(zAxis, 90)}, false,
         rotationAbout(zAxis, 90) * rotationAbout(xAxis, 90)},
        {"static mode", rotationAbout(xAxis, 90), {rotationAbout(zAxis, 90)}, true, rotationAbout(xAxis, 90)},
    });
    // Scale multiplies per axis: (2*1*0.5, 2*3*1, 2*1*4) = (1, 6, 8).
    checkAbsolute<ScaleKivrelControl, ScaleValue>({
        {"no entries", ScaleValue({2, 2, 2}), {}, false, ScaleValue({2, 2, 2})},
        {"factors multiply", ScaleValue({2, 2, 2}), {ScaleValue({1, 3, 1}), ScaleValue({0.5f, 1, 4})}, false,
         ScaleValue({1, 6, 8})},
        {"static mode", ScaleValue({2, 2, 2}), {ScaleValue({1, 3, 1})}, true, ScaleValue({2, 2, 2})},
    });
    // The static value never counts; each entry shows (above 0) or hides.
    checkAbsolute<VisibilityKivrelControl, float>({
        {"no entries", 0, {}, false, 1},
        {"one hidden", 0, {0.5f, 0}, false, 0},
        {"all shown", 0, {0.5f, 2}, false, 1},
        {"negative hides", 5, {-1}, false, 0},
        {"static mode", 0, {0, 0}, true, 1},
    });
}

// Each block builds one kind with a static value and a single entry, then lets GetValue write the
// combination into the caller's onto.
TEST_F(KivrelEvaluationTest, RelativeReadsApplyToTheCallersValue) {
    // A quarter turn about z gives the caller a rotated frame, so results that depend on the frame
    // differ from plain sums.
    const Matrix3 turned = RotateMatrix(rotationAbout(zAxis, 90));
    {
        auto* c = build<Point3KivrelControl>(Point3(1, 2, 3), {Point3(1, 0, 0)});
        Point3 onto(1, 1, 1);
        Interval valid = FOREVER;
        c->GetValue(0, &onto, valid, CTRL_RELATIVE);
        // (1,1,1) + (1,2,3) + (1,0,0) = (3,3,4).
        expectNear(onto, Point3(3, 3, 4));
    }
    {
        auto* c = build<PositionKivrelControl>(Point3(1, 2, 3), {Point3(1, 0, 0)});
        Matrix3 onto = turned;
        Interval valid = FOREVER;
        c->GetValue(0, &onto, valid, CTRL_RELATIVE);
        // onto has no translation, so its new translation is the combined offset (1+1, 2, 3) =
        // (2,2,3) carried through the caller's quarter turn.
        expectNear(onto.GetTrans(), Point3(2, 2, 3) * turned);
    }
    {
        auto* c = build<RotationKivrelControl>(rotationAbout(xAxis, 90), {rotationAbout(zAxis, 90)});
        Matrix3 onto = turned;
        Interval valid = FOREVER;
        c->GetValue(0, &onto, valid, CTRL_RELATIVE);
        // The caller's rotation comes last in the product: entry, then static, then the caller's
        // frame.
        expectNear(Quat(onto), rotationAbout(zAxis, 90) * rotationAbout(xAxis, 90) * rotationAbout(zAxis, 90));
    }
    {
        auto* c = build<ScaleKivrelControl>(ScaleValue({2, 2, 2}), {ScaleValue({1, 3, 1})});
        Matrix3 onto = TransMatrix({5, 0, 0});
        Interval valid = FOREVER;
        c->GetValue(0, &onto, valid, CTRL_RELATIVE);
        // The combined stretch (2,6,2) acts before the caller's shift of 5 on x: (1,1,1) becomes
        // (2,6,2) and then (7,6,2).
        expectNear(Point3(1, 1, 1) * onto, Point3(7, 6, 2));
    }
    // Visibility scales the caller's 0.5: an entry of 1 leaves 0.5, and an entry of 0 gives 0.
    for (const auto& [parts, expected] : std::vector<std::pair<std::vector<float>, float>>{{{1}, 0.5f}, {{0}, 0}}) {
        auto* c = build<VisibilityKivrelControl>(0.0f, parts);
        float onto = 0.5f;
        Interval valid = FOREVER;
        c->GetValue(0, &onto, valid, CTRL_RELATIVE);
        EXPECT_EQ(onto, expected);
    }
}

TEST_F(KivrelEvaluationTest, OnlyThePoint3ReadKeepsTheCallersValidityAndLetsTheEntriesNarrowIt) {
    // validityOf keys entry 0 once at time 100, using the value type of its kind. It then reads
    // the whole controller at t, starting from FOREVER, and returns whatever validity is left.
    auto validityOf = [&](Control* c, TimeValue t) {
        // GetController(0) is the first appended entry, not the static sub-controller.
        auto* keyed = static_cast<Kivrel*>(c)->GetController(0);
        float f = 1;
        Point3 p(1, 1, 1);
        Quat q;
        ScaleValue s;
        // The entry's super class picks the value type that SetValue expects; anything else,
        // including float and visibility entries, gets a float.
        switch (keyed->SuperClassID()) {
        case CTRL_POINT3_CLASS_ID: keyed->SetValue(100, &p); break;
        case CTRL_POSITION_CLASS_ID: keyed->SetValue(100, &p); break;
        case CTRL_ROTATION_CLASS_ID: keyed->SetValue(100, &q); break;
        case CTRL_SCALE_CLASS_ID: keyed->SetValue(100, &s); break;
        default: keyed->SetValue(100, &f); break;
        }
        // Two matrices give room for any of the value types, so the absolute read can write
        // whichever one its kind returns.
        Matrix3 scratch[2];
        Interval valid = FOREVER;
        c->GetValue(t, scratch, valid, CTRL_ABSOLUTE);
        return valid;
    };
    AnimateOn();  // the sub-controllers key
    const std::vector<Control*> others = {make<FloatKivrelControl>(), make<PositionKivrelControl>(),
                                          make<RotationKivrelControl>(), make<ScaleKivrelControl>(),
                                          make<VisibilityKivrelControl>()};
    for (Control* c : others) {
        static_cast<Kivrel*>(c)->AppendNewController();
        // Every kind except Point3 narrows the validity to the instant that was read.
        EXPECT_EQ(validityOf(c, 300), Interval(300, 300));
    }
    auto* point3 = make<Point3KivrelControl>();
    point3->AppendNewController();
    // A single key at 100 holds from 100 onwards, so Point3 keeps FOREVER narrowed only to [100,
    // +infinity).
    EXPECT_EQ(validityOf(point3, 300), Interval(100, TIME_PosInfinity));
    point3->SetStaticMode(true);
    // Static mode leaves the keyed entry out, and the unkeyed static sub-controller narrows
    // nothing.
    EXPECT_EQ(validityOf(point3, 300), FOREVER);
}

TEST_F(KivrelEvaluationTest, AbsoluteChangesGoToTheActiveEntryWhileAnimatingElseToTheStaticValue) {
    const struct {
        bool animating;
        float entry, rest;
    } cases[] = {{true, 4, 1}, {false, 5, 0}};  // 10 - 1 - 2 - 3, and 10 - 2 - 5 - 3
    for (const auto& test : cases) {
        SCOPED_TRACE(test.animating);
        // Three entries 2, 5 and 3 around a static 1; entry 1 becomes the target of the absolute
        // change.
        auto* c = build<FloatKivrelControl>(1.0f, {2.0f, 5.0f, 3.0f});
        c->SetActiveIndex(1);
        test.animating ? AnimateOn() : AnimateOff();
        float value = 10;
        c->SetValue(160, &value);
        // While animating, the active entry takes what the other parts leave of 10; when not
        // animating, it keeps its 5.
        EXPECT_EQ(absoluteAt<float>(c->GetController(1), 160), test.entry);
        // With three entries before it, the static sub-controller is reference 3.
        EXPECT_EQ(absoluteAt<float>(static_cast<Control*>(c->GetReference(3)), 0), test.rest);
        // Either way, the absolute read gives back the 10 that was set.
        EXPECT_EQ(absoluteAt<float>(c, 160), 10.0f);
    }
}

TEST_F(KivrelEvaluationTest, StaticModeChangesTheStaticValueAloneAndRelativeChangesAreStoredAsGiven) {
    auto* c = build<FloatKivrelControl>(1.0f, {2.0f, 5.0f});
    AnimateOn();
    // Static mode sends even an animated change to the static value alone; the entries keep 2 and
    // 5.
    c->SetStaticMode(true);
    float value = 7;
    c->SetValue(160, &value);
    // With two entries, the static sub-controller is reference 2.
    EXPECT_EQ(absoluteAt<float>(static_cast<Control*>(c->GetReference(2)), 0), 7.0f);
    // A read in static mode also ignores the entries, so 7 comes back unchanged.
    EXPECT_EQ(absoluteAt<float>(c, 160), 7.0f);

    c->SetStaticMode(false);
    value = 1;
    // A relative change is not balanced against the other parts: 1 is added to entry 1 as given,
    // so 5 becomes 6, while entry 0 keeps its 2.
    c->SetValue(160, &value, 1, CTRL_RELATIVE);
    EXPECT_EQ(absoluteAt<float>(c->GetController(1), 160), 6.0f);
    EXPECT_EQ(absoluteAt<float>(c->GetController(0), 160), 2.0f);
}

// After an absolute change, an absolute read at the same time gives the value set: the change is shared out
// over the parts that stay, read before and after the target, whether the target is the active entry
// (animating) or the static value.
template <class T, class V>
struct RoundTrip {
    // The static value, the entries in append order, and the absolute value to set at 240.
    V rest;
    std::vector<V> parts;
    V value;
};

// Runs each case through both routes an absolute change can take.
class KivrelRoundTripTest : public KivrelEvaluationTest {
protected:
    template <class T, class V>
    void check(const RoundTrip<T, V>& setup) {
        for (bool animating : {true, false}) {
            SCOPED_TRACE(animating ? "animating" : "not animating");
            // The controller is rebuilt for each mode, because the first SetValue has already
            // changed it.
            T* c = build<T>(setup.rest, setup.parts);
            c->SetActiveIndex(1);  // entries on both sides of the target
            animating ? AnimateOn() : AnimateOff();
            V value = setup.value;
            c->SetValue(240, &value);
            expectNear(absoluteAt<V>(c, 240), setup.value);
        }
        AnimateOff();
    }
};

TEST_F(KivrelRoundTripTest, FloatAndPoint3) {
    check(RoundTrip<FloatKivrelControl, float>{1.5f, {2, 5, 3}, 10});
    check(RoundTrip<Point3KivrelControl, Point3>{{1, 2, 3}, {{2, 0, 1}, {5, 5, 5}, {0, -3, 1}}, {10, 20, 30}});
}

TEST_F(KivrelRoundTripTest, Position) {
    check(RoundTrip<PositionKivrelControl, Point3>{{1, 2, 3}, {{2, 0, 1}, {5, 5, 5}, {0, -3, 1}}, {10, 20, 30}});
}

// Rotations about different axes do not commute, so where the target sits among the entries
// changes the result.
TEST_F(KivrelRoundTripTest, RotationAboutDifferentAxes) {
    check(RoundTrip<RotationKivrelControl, Quat>{
        rotationAbout(xAxis, 40),
        {rotationAbout(zAxis, 30), rotationAbout({0, 1, 0}, 20), rotationAbout({1, 1, 0}, 50)},
        rotationAbout({1, 2, 3}, 70)});
}

TEST_F(KivrelRoundTripTest, ScaleFactors) {
    // Each part stretches along a different axis, and the value set has no rotation.
    check(RoundTrip<ScaleKivrelControl, ScaleValue>{
        ScaleValue({2, 1, 0.5f}), {ScaleValue({1, 3, 1}), ScaleValue({4, 1, 1}), ScaleValue({1, 1, 5})},
        ScaleValue({3, 0.5f, 2})});
    // Uniform parts commute with any orientation of the value set.
    check(RoundTrip<ScaleKivrelControl, ScaleValue>{
        ScaleValue({2, 2, 2}), {ScaleValue({3, 3, 3}), ScaleValue({1, 1, 1}), ScaleValue({0.5f, 0.5f, 0.5f})},
        ScaleValue({3, 0.5f, 2}, rotationAbout({1, 2, 3}, 70))});
}

TEST_F(KivrelEvaluationTest, VisibilityChangesMoveTheActiveEntryByTheDifference) {
    // Two entries that both show, with the first one active.
    auto* c = build<VisibilityKivrelControl>(0.0f, {1, 1});
    c->SetActiveIndex(0);
    c->SetStaticMode(true);  // ignored by visibility changes
    c->SetStaticMode(false);
    float hide = 0;
    // An absolute 0 moves entry 0 by the difference from the current total of 1, taking it from 1
    // to 0.
    c->SetValue(0, &hide);
    EXPECT_EQ(absoluteAt<float>(c->GetController(0), 0), 0.0f);
    EXPECT_EQ(absoluteAt<float>(c, 0), 0.0f);
    float show = 1;
    // A relative change is added to entry 0 as given: 0 + 1 = 1.
    c->SetValue(0, &show, 1, CTRL_RELATIVE);
    EXPECT_EQ(absoluteAt<float>(c->GetController(0), 0), 1.0f);

    c->SetActiveIndex(-1);
    c->SetValue(0, &hide);  // no active entry: nowhere to go
    // The total stays 1, because both entries still show.
    EXPECT_EQ(absoluteAt<float>(c, 0), 1.0f);
}

TEST_F(KivrelEvaluationTest, ANewVisibilityEntryStartsHidden) {
    auto* c = make<VisibilityKivrelControl>();
    // With no entries the control reads as shown; the first entry, an on/off controller, reads 0
    // and so hides the total.
    EXPECT_EQ(absoluteAt<float>(c, 0), 1.0f);
    Control* entry = c->GetController(c->AppendNewController());
    EXPECT_EQ(entry->ClassID(), ONOFF_CONTROL_CLASS_ID);
    EXPECT_EQ(absoluteAt<float>(entry, 0), 0.0f);
    EXPECT_EQ(absoluteAt<float>(c, 0), 0.0f);
}

TEST_F(KivrelEvaluationTest, ArgumentValuesAreStoredInTheEntryAgainstTheStaticValue) {
    auto* f = build<FloatKivrelControl>(1.0f, {0.0f});
    float v = 4;
    f->SetArgValue(0, 0, &v);
    // The float entry stores 4 itself, not 4 less the static 1.
    EXPECT_EQ(absoluteAt<float>(f->GetController(0), 0), 4.0f);

    auto* p = build<PositionKivrelControl>(Point3(1, 2, 3), {Point3()});
    Point3 at(5, 6, 7);
    p->SetArgValue(0, 0, &at);
    // A position is stored as given.
    expectNear(absoluteAt<Point3>(p->GetController(0), 0), at);

    // A rotation is expressed in the static rotation's frame: turned about the axis the static one moves it to.
    const Quat rest = rotationAbout(zAxis, 90);
    auto* r = build<RotationKivrelControl>(rest, {Quat()});
    Quat turn = rotationAbout(xAxis, 90);
    r->SetArgValue(0, 0, &turn);
    // The stored rotation is the turn conjugated by the static rotation.
    expectNear(absoluteAt<Quat>(r->GetController(0), 0), Inverse(rest) * turn * rest);

    auto* s = build<ScaleKivrelControl>(ScaleValue({2, 2, 2}), {ScaleValue()});
    ScaleValue stretch({3, 1, 1}, turn);
    s->SetArgValue(0, 0, &stretch);
    // The scale, orientation included, is stored as given; expectNear compares the matrices.
    expectNear(absoluteAt<ScaleValue>(s->GetController(0), 0), stretch);
}

TEST_F(KivrelEvaluationTest, CopyTakesTheReplacedControllersValueNowIntoTheStaticValue) {
    // Time 4800 lies halfway between the keys 0 and 14, so the value taken from the keyed
    // controller is 7.
    moveTo(4800);
    auto* keyed = new LinearFloatControl;
    Owner keep(keyed);
    keyed->SetKey(0, 0);
    keyed->SetKey(9600, 14);
    auto* f = make<FloatKivrelControl>();
    f->Copy(keyed);
    // The static sub-controller reads 7 even at time 0, so it holds the value at that moment and
    // not the keys.
    EXPECT_EQ(absoluteAt<float>(static_cast<Control*>(f->GetReference(0)), 0), 7.0f);

    auto* turned = new hoststub::LinearRotationControl(rotationAbout(zAxis, 45));
    Owner keepTurned(turned);
    auto* r = make<RotationKivrelControl>();
    r->Copy(turned);
    expectNear(absoluteAt<Quat>(r, 0), rotationAbout(zAxis, 45));
    // Copying from null leaves the rotation as it was.
    r->Copy(nullptr);
    expectNear(absoluteAt<Quat>(r, 0), rotationAbout(zAxis, 45));
}

}  // namespace
