/*
 * Exercises the host's keyframe controllers, the PRS transform controller, parameter groups and
 * the script values that wrap controllers. Small helpers compare points, quaternions and matrices
 * within 1e-5 and read a controller's absolute value at a time, and each case checks reads, writes
 * and recorded calls against hand-computed numbers. The cases cover interpolation and holds
 * outside the key range, keys at the extremes of the time type, validity intervals, relative reads
 * and sets, when SetValue creates keys, key tools, creation by class, and how script values keep
 * their controllers alive.
 */
#include "host/control.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "graph_fixtures.h"
#include "host/host_classes.h"
#include "host/key_control.h"
#include "host/parameter.h"
#include "host/prs_control.h"
#include "host/testing/calls.h"

using namespace hoststub;
namespace calls = hoststub::testing;
using ::testing::ElementsAre;

namespace {

constexpr float pi = 3.14159265358979f;

// Componentwise with an absolute tolerance of 1e-5, so a failure reports the axis that differs.
void expect_near(const Point3& a, const Point3& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5);
    EXPECT_NEAR(a.y, b.y, 1e-5);
    EXPECT_NEAR(a.z, b.z, 1e-5);
}

void expect_near(const Quat& a, const Quat& b) {
    // q and -q are the same rotation.
    const float sign = QuatDot(a, b) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(a.x, sign * b.x, 1e-5);
    EXPECT_NEAR(a.y, sign * b.y, 1e-5);
    EXPECT_NEAR(a.z, sign * b.z, 1e-5);
    EXPECT_NEAR(a.w, sign * b.w, 1e-5);
}

// Compares all four rows, one point at a time.
void expect_near(const Matrix3& a, const Matrix3& b) {
    for (int r = 0; r < 4; ++r)
        expect_near(a.GetRow(r), b.GetRow(r));
}

Quat about_z(float angle) { return Quat(AngAxis(Point3(0, 0, 1), angle)); }

// Reads c at t as an absolute value into a value-initialised C::Value, starting from a FOREVER
// interval whose narrowed result is dropped; works for any controller that names its Value type.
template <class C>
typename C::Value absolute(C& c, TimeValue t) {
    typename C::Value v{};
    Interval valid = FOREVER;
    c.GetValue(t, &v, valid, CTRL_ABSOLUTE);
    return v;
}

// Tests leave the animate mode off and the call record empty and off.
class Controllers : public ::testing::Test {
protected:
    void TearDown() override {
        AnimateOff();
        calls::record_calls(false);
        calls::clear_calls();
    }
};

// Keys are set out of time order, yet reads treat them as sorted: with 0→2, 4800→10 and 9600→10,
// time 1200 is a quarter of the way to 4800, giving 2 + 0.25 × 8 = 4, and times before 0 or after
// 9600 hold the end values.
TEST_F(Controllers, KeysInterpolateBetweenAndHoldOutside) {
    LinearFloatControl f;
    f.SetKey(4800, 10);
    f.SetKey(0, 2);
    f.SetKey(9600, 10);
    struct Case {
        TimeValue t;
        float value;
    };
    for (const Case& c : {Case{-100, 2}, Case{0, 2}, Case{1200, 4}, Case{4800, 10}, Case{7000, 10}, Case{20000, 10}})
        EXPECT_FLOAT_EQ(absolute(f, c.t), c.value) << c.t;

    BezierPoint3Control p;
    p.SetKey(0, Point3(0, 0, 0));
    p.SetKey(100, Point3(10, -20, 4));
    // With only two keys the test expects the straight quarter point: 25 of 100 gives a quarter of
    // (10, -20, 4).
    expect_near(absolute(p, 25), Point3(2.5f, -5, 1));

    LinearPositionControl pos;
    pos.SetKey(0, Point3(1, 1, 1));
    pos.SetKey(200, Point3(3, 1, -1));
    expect_near(absolute(pos, 100), Point3(2, 1, 0));

    // Rotations take the shorter arc at constant speed.
    LinearRotationControl rot;
    rot.SetKey(0, Quat());
    rot.SetKey(4800, about_z(pi / 2));
    expect_near(absolute(rot, 2400), about_z(pi / 4));
    // A quarter of the time gives a quarter of the turn, pi/8, so the rate is constant along the
    // arc.
    expect_near(absolute(rot, 1200), about_z(pi / 8));

    LinearScaleControl scale;
    scale.SetKey(0, ScaleValue(Point3(1, 1, 1)));
    // A scale key carries both factors and an axis rotation; halfway, factors (1,1,1)→(3,5,1) give
    // (2,3,1) and the axis turn halves to pi/4.
    scale.SetKey(10, ScaleValue(Point3(3, 5, 1), about_z(pi / 2)));
    const ScaleValue half = absolute(scale, 5);
    expect_near(half.s, Point3(2, 3, 1));
    expect_near(half.q, about_z(pi / 4));

    // On/off holds the earlier key's value until the next key.
    OnOffControl vis;
    // An unkeyed on/off controller reads 1.
    EXPECT_FLOAT_EQ(absolute(vis, 0), 1);
    vis.SetKey(100, 0);
    vis.SetKey(200, 1);
    EXPECT_FLOAT_EQ(absolute(vis, 150), 0);
    EXPECT_FLOAT_EQ(absolute(vis, 199), 0);
    EXPECT_FLOAT_EQ(absolute(vis, 200), 1);
    // Key indices count from 0; index 2, past the two keys, reads time 0.
    EXPECT_EQ(vis.NumKeys(), 2);
    EXPECT_EQ(vis.GetKeyTime(1), 200);
    EXPECT_EQ(vis.GetKeyTime(2), 0);
}

TEST_F(Controllers, KeysAnyDistanceApartInterpolate) {
    // Times whose distance does not fit the time type, up to its two ends, and neighbours at either end.
    struct Case {
        TimeValue first, second, t;
        float value;  // between 0 at the first key and 8 at the second
    };
    // Each value is the fraction of the span times 8: for -1e9 to 1.5e9 at 0, 1e9 of 2.5e9 is 0.4,
    // giving 3.2; for ±2e9 at 1e9, 3e9 of 4e9 gives 6.
    const Case cases[] = {
        {TIME_NegInfinity, TIME_PosInfinity, 0, 4},
        {TIME_NegInfinity, TIME_PosInfinity, TIME_NegInfinity + 1, 0},
        {TIME_NegInfinity, TIME_PosInfinity, TIME_PosInfinity - 1, 8},
        {TIME_NegInfinity, TIME_PosInfinity, -(TIME_PosInfinity / 2), 2},
        {-2000000000, 2000000000, 1000000000, 6},
        {-1000000000, 1500000000, 0, 3.2f},
        {TIME_NegInfinity, TIME_NegInfinity + 2, TIME_NegInfinity + 1, 4},
        {TIME_PosInfinity - 2, TIME_PosInfinity, TIME_PosInfinity - 1, 4},
        {TIME_NegInfinity, 0, -1, 8},
        {0, TIME_PosInfinity, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << " to " << c.second << " at " << c.t);
        LinearFloatControl f;
        f.SetKey(c.first, 0);
        f.SetKey(c.second, 8);
        EXPECT_NEAR(absolute(f, c.t), c.value, 1e-5f);

        LinearPositionControl pos;
        pos.SetKey(c.first, Point3(0, 0, 0));
        pos.SetKey(c.second, Point3(8, -8, 0));
        expect_near(absolute(pos, c.t), Point3(c.value, -c.value, 0));

        LinearRotationControl rot;
        rot.SetKey(c.first, Quat());
        rot.SetKey(c.second, about_z(pi / 2));
        // The rotation reaches the same fraction, value/8, of its quarter turn.
        expect_near(absolute(rot, c.t), about_z(pi / 2 * c.value / 8));
    }
}

// With no keys the interval is left as given; once keyed, a time before the first key is valid
// back to negative infinity, one after the last key onward to positive infinity, and a time
// between keys only at that instant.
TEST_F(Controllers, ValidityNarrowsOnlyWhereTheValueChanges) {
    LinearFloatControl f;
    struct Case {
        TimeValue t;
        Interval valid;
    };
    Interval valid = FOREVER;
    float v = 0;
    f.GetValue(50, &v, valid, CTRL_ABSOLUTE);
    EXPECT_EQ(valid, FOREVER);
    f.SetKey(0, 0);
    f.SetKey(100, 1);
    for (const Case& c : {Case{-5, Interval(TIME_NegInfinity, 0)}, Case{50, Interval(50, 50)},
                          Case{300, Interval(100, TIME_PosInfinity)}}) {
        valid = FOREVER;
        f.GetValue(c.t, &v, valid, CTRL_ABSOLUTE);
        EXPECT_EQ(valid, c.valid) << c.t;
    }
    // It only ever narrows what the caller gave.
    valid = Interval(200, 250);
    f.GetValue(50, &v, valid, CTRL_ABSOLUTE);
    // Intersecting (200, 250) with the single instant 50 leaves nothing, which is NEVER.
    EXPECT_EQ(valid, NEVER);
}

TEST_F(Controllers, RelativeReadsAddOrApplyBeforeTheGivenMatrix) {
    Interval valid = FOREVER;
    LinearFloatControl f(2.5f);
    float sum = 1;
    f.GetValue(0, &sum, valid, CTRL_RELATIVE);
    EXPECT_FLOAT_EQ(sum, 3.5f);

    BezierPoint3Control p(Point3(1, 2, 3));
    Point3 acc(1, 1, 1);
    p.GetValue(0, &acc, valid, CTRL_RELATIVE);
    EXPECT_EQ(acc, Point3(2, 3, 4));

    // Matrix kinds apply themselves before the matrix: a point goes through them first.
    const Matrix3 base = RotateMatrix(about_z(pi / 2));  // x goes to -y with the header's convention
    LinearPositionControl pos(Point3(1, 0, 0));
    Matrix3 m = base;
    pos.GetValue(0, &m, valid, CTRL_RELATIVE);
    expect_near(m, TransMatrix(Point3(1, 0, 0)) * base);

    LinearRotationControl rot(about_z(pi / 2));
    m = TransMatrix(Point3(0, 0, 5));
    rot.GetValue(0, &m, valid, CTRL_RELATIVE);
    expect_near(m, RotateMatrix(about_z(pi / 2)) * TransMatrix(Point3(0, 0, 5)));

    LinearScaleControl scale(ScaleValue(Point3(2, 3, 4)));
    m = TransMatrix(Point3(1, 1, 1));
    scale.GetValue(0, &m, valid, CTRL_RELATIVE);
    // (1,1,1) is scaled to (2,3,4) and then moved by the base translation to (3,4,5).
    expect_near(Point3(1, 1, 1) * m, Point3(3, 4, 5));
}

// Relative sets fold the given delta into the stored value: floats add (2 + 3 = 5), positions add,
// rotations compose (pi/4 then pi/4 about Z is pi/2), scale factors multiply componentwise
// ((2,2,2) × (1,3,0.5) = (2,6,1)), and on/off's 1 plus -1 reads 0.
TEST_F(Controllers, RelativeSetsCombineWithTheStoredValue) {
    LinearFloatControl f(2);
    float delta = 3;
    f.SetValue(0, &delta, 1, CTRL_RELATIVE);
    EXPECT_FLOAT_EQ(absolute(f, 0), 5);

    LinearPositionControl pos(Point3(1, 2, 3));
    Point3 move(1, 1, 1);
    pos.SetValue(0, &move, 1, CTRL_RELATIVE);
    EXPECT_EQ(absolute(pos, 0), Point3(2, 3, 4));

    LinearRotationControl rot(about_z(pi / 4));
    AngAxis turn(Point3(0, 0, 1), pi / 4);
    rot.SetValue(0, &turn, 1, CTRL_RELATIVE);
    expect_near(absolute(rot, 0), about_z(pi / 2));

    LinearScaleControl scale(ScaleValue(Point3(2, 2, 2)));
    ScaleValue by(Point3(1, 3, 0.5f));
    scale.SetValue(0, &by, 1, CTRL_RELATIVE);
    expect_near(absolute(scale, 0).s, Point3(2, 6, 1));

    OnOffControl vis;  // on: 1
    float off = -1;
    vis.SetValue(0, &off, 1, CTRL_RELATIVE);
    EXPECT_FLOAT_EQ(absolute(vis, 0), 0);
}

// Outside animate mode an unkeyed controller takes the new value as its constant: no key is made,
// the value holds at any time, and the watcher holding a reference gets one REFMSG_CHANGE.
TEST_F(Controllers, SetValueKeysWhileAnimatingOrOnceKeyed) {
    graph_test::Holder watcher(1);
    auto* f = new LinearFloatControl;
    watcher.ReplaceReference(0, f);
    float v = 4;
    f->SetValue(100, &v);
    EXPECT_EQ(f->NumKeys(), 0);
    EXPECT_FLOAT_EQ(absolute(*f, 5000), 4);
    EXPECT_EQ(watcher.received.size(), 1u);
    EXPECT_EQ(watcher.received[0].message, REFMSG_CHANGE);

    // The first key while animating also keeps the earlier value at time 0.
    AnimateOn();
    v = 8;
    f->SetValue(100, &v);
    AnimateOff();
    v = 6;
    f->SetValue(300, &v);  // keyed already: a second key
    v = 7;
    f->SetValue(100, &v);  // the same time: replaced
    // Three keys: 0 kept from the earlier constant 4, 100 replaced with 7, and 300 at 6.
    ASSERT_EQ(f->NumKeys(), 3);
    EXPECT_FLOAT_EQ(absolute(*f, 0), 4);
    EXPECT_FLOAT_EQ(absolute(*f, 100), 7);
    EXPECT_FLOAT_EQ(absolute(*f, 300), 6);
    EXPECT_EQ(watcher.received.size(), 5u);
    watcher.DeleteAllRefs();
}

TEST_F(Controllers, KeyToolsActOnTheKeysAndAreRecorded) {
    LinearFloatControl f;
    f.SetKey(0, 1);
    f.SetKey(100, 2);
    f.SetKey(200, 3);
    calls::clear_calls();
    // Recording starts only after the setup keys, so the log below holds just the tool calls and
    // their notifications.
    calls::record_calls(true);

    EXPECT_TRUE(f.IsKeyAtTime(100, 0));
    EXPECT_FALSE(f.IsKeyAtTime(150, 0));
    TimeValue next = -1;
    EXPECT_TRUE(f.GetNextKeyTime(100, 0, next));
    EXPECT_EQ(next, 200);
    EXPECT_FALSE(f.GetNextKeyTime(200, 0, next));
    std::vector<TimeValue> times{-7};
    // GetKeyTimes appends rather than clears: -7 stays, the keys inside 50..250 add 100 and 200,
    // and the count returned is 2.
    EXPECT_EQ(f.GetKeyTimes(times, Interval(50, 250), 0), 2);
    EXPECT_THAT(times, ElementsAre(-7, 100, 200));
    // Hit indices 0 and 2 select the first and last keys; index 9 matches no key, and the record
    // logs the hit count 3.
    TrackHitTab hits{0, 2, 9};
    f.SelectKeys(hits, 0);
    EXPECT_TRUE(f.IsKeySelected(2));
    EXPECT_FALSE(f.IsKeySelected(1));
    std::vector<bool> selected;
    EXPECT_EQ(f.GetKeySelState(selected, FOREVER, 0), 3);
    EXPECT_THAT(selected, ElementsAre(true, false, true));
    // DeleteKeys removes the selected keys at 0 and 200, leaving 100; the copy adds 400, the new
    // key at 250 reads 2 between two keys of 2, and then the key at 100 goes.
    f.DeleteKeys(0);
    ASSERT_EQ(f.NumKeys(), 1);
    f.CopyKeysFromTime(100, 400, 0);
    f.AddNewKey(250, 0);
    f.DeleteKeyAtTime(100);
    std::vector<TimeValue> left;
    f.GetKeyTimes(left, FOREVER, 0);
    EXPECT_THAT(left, ElementsAre(250, 400));
    EXPECT_FLOAT_EQ(absolute(f, 250), 2);
    EXPECT_EQ(f.GetTimeRange(0), Interval(250, 400));
    // Only the calls that change keys are followed by a dependents notification; queries log just
    // themselves.
    const std::string changed = "NotifyDependents(0x50,0x800037ff)";
    EXPECT_THAT(calls::calls(),
                ElementsAre("IsKeyAtTime(100,0)", "IsKeyAtTime(150,0)", "GetNextKeyTime(100,0)",
                            "GetNextKeyTime(200,0)", "GetKeyTimes(0)", "SelectKeys(3,0)", "IsKeySelected(2)",
                            "IsKeySelected(1)", "GetKeySelState(0)", "DeleteKeys(0)", changed,
                            "CopyKeysFromTime(100,400,0)", changed, "AddNewKey(250,0)", changed,
                            "DeleteKeyAtTime(100)", changed, "GetKeyTimes(0)", "GetTimeRange(0)"));
    // A controller without keys has the empty range NEVER.
    EXPECT_EQ(LinearFloatControl().GetTimeRange(0), NEVER);
}

// create_host_object makes each host controller from its super class and class ID pair, with the
// matching class name; a class ID under the wrong super class gives null.
TEST_F(Controllers, HostControllersByClass) {
    struct Case {
        SClass_ID sid;
        Class_ID cid;
        const char16_t* name;
    };
    const Case cases[] = {
        {CTRL_FLOAT_CLASS_ID, LINEAR_FLOAT_CLASS_ID, u"Linear Float"},
        {CTRL_FLOAT_CLASS_ID, ONOFF_CONTROL_CLASS_ID, u"On/Off"},
        {CTRL_POINT3_CLASS_ID, BEZIER_POINT3_CLASS_ID, u"Bezier Point3"},
        {CTRL_POSITION_CLASS_ID, LINEAR_POSITION_CLASS_ID, u"Linear Position"},
        {CTRL_ROTATION_CLASS_ID, LINEAR_ROTATION_CLASS_ID, u"Linear Rotation"},
        {CTRL_SCALE_CLASS_ID, LINEAR_SCALE_CLASS_ID, u"Linear Scale"},
        {CTRL_MATRIX3_CLASS_ID, PRS_CONTROL_CLASS_ID, u"Position/Rotation/Scale"},
    };
    for (const Case& c : cases) {
        ReferenceTarget* made = create_host_object(c.sid, c.cid);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->SuperClassID(), c.sid);
        EXPECT_EQ(made->ClassID(), c.cid);
        MSTR name;
        made->GetClassName(name);
        EXPECT_EQ(name, c.name);
        made->DeleteThis();
    }
    EXPECT_EQ(create_host_object(CTRL_POINT3_CLASS_ID, LINEAR_FLOAT_CLASS_ID), nullptr);
    // NewDefaultPoint3Controller gives the Bezier Point3 class, and CreateHostController accepts
    // only known pairs.
    Control* p3 = NewDefaultPoint3Controller();
    EXPECT_EQ(p3->ClassID(), BEZIER_POINT3_CLASS_ID);
    p3->DeleteThis();
    Control* onOff = CreateHostController(CTRL_FLOAT_CLASS_ID, ONOFF_CONTROL_CLASS_ID);
    ASSERT_NE(onOff, nullptr);
    EXPECT_EQ(onOff->ClassID(), ONOFF_CONTROL_CLASS_ID);
    onOff->DeleteThis();
    EXPECT_EQ(CreateHostController(CTRL_FLOAT_CLASS_ID, Class_ID(0x2001, 1)), nullptr);
}

TEST_F(Controllers, PRSComposesScaleRotationTranslationAndSplitsAbsoluteSets) {
    auto* prs = new PRSControl;
    // A new PRS controller has its parts already; sub-anims 0 to 2 are position, rotation and
    // scale, and index 3 names nothing.
    ASSERT_NE(prs->GetPositionController(), nullptr);
    EXPECT_EQ(prs->SubAnimName(0), u"Position");
    EXPECT_EQ(prs->SubAnimName(2), u"Scale");
    EXPECT_EQ(prs->SubAnimName(3), u"");
    EXPECT_EQ(prs->SubAnim(1), prs->GetRotationController());
    EXPECT_FALSE(prs->IsLeaf());

    const Quat r = about_z(pi / 2);
    const Point3 t(1, 2, 3);
    const ScaleValue s(Point3(2, 2, 2));
    static_cast<LinearPositionControl*>(prs->GetPositionController())->SetKey(0, t);
    static_cast<LinearRotationControl*>(prs->GetRotationController())->SetKey(0, r);
    static_cast<LinearScaleControl*>(prs->GetScaleController())->SetKey(0, s);
    // The absolute matrix composes scale, then rotation, then translation; a relative read puts it
    // in front of the given parent.
    const Matrix3 expected = ScaleMatrix(s) * RotateMatrix(r) * TransMatrix(t);
    Matrix3 m;
    Interval valid = FOREVER;
    prs->GetValue(0, &m, valid, CTRL_ABSOLUTE);
    expect_near(m, expected);
    const Matrix3 parent = TransMatrix(Point3(0, 0, 10));
    m = parent;
    prs->GetValue(0, &m, valid, CTRL_RELATIVE);
    expect_near(m, expected * parent);

    // An absolute set goes back through the parts.
    const Matrix3 target = ScaleMatrix(ScaleValue(Point3(1, 3, 2))) * RotateMatrix(about_z(0.3f)) * TransMatrix(Point3(4, 5, 6));
    Matrix3 copy = target;
    prs->SetValue(500, &copy);
    prs->GetValue(500, &m, valid, CTRL_ABSOLUTE);
    expect_near(m, target);

    // A part can be replaced; the old one goes with its last reference.
    EXPECT_TRUE(prs->SetPositionController(new LinearPositionControl(Point3(7, 7, 7))));
    graph_test::Target notAController;
    // A non-controller target and part index 3 are both refused.
    EXPECT_FALSE(prs->AssignController(&notAController, 0));
    EXPECT_FALSE(prs->AssignController(nullptr, 3));
    EXPECT_EQ(absolute(*static_cast<LinearPositionControl*>(prs->GetPositionController()), 0), Point3(7, 7, 7));
    RefTargetHandle clone = CloneRefHierarchy(prs);
    ASSERT_NE(clone, nullptr);
    // Cloning the hierarchy copies the parts too, so the clone's position controller is a separate
    // object.
    EXPECT_NE(static_cast<Control*>(clone)->GetPositionController(), prs->GetPositionController());
    clone->DeleteThis();
    prs->DeleteThis();
}

// A group finds parameters by exact, case-sensitive name, and a parameter answers I_CONTROL with
// its controller only while one is set; its sub-anim 0 is named after the controller's class.
TEST_F(Controllers, ParametersAnswerTheirControllerByInterface) {
    auto* group = new ParameterGroup;
    Parameter* color = group->add(u"Color");
    Parameter* multiplier = group->add(u"Multiplier");
    EXPECT_EQ(group->NumSubs(), 2);
    EXPECT_EQ(group->SubAnimName(1), u"Multiplier");
    EXPECT_EQ(group->SubAnim(0), color);
    EXPECT_EQ(group->find(u"Multiplier"), multiplier);
    EXPECT_EQ(group->find(u"multiplier"), nullptr);

    EXPECT_EQ(color->GetInterface(I_CONTROL), nullptr);
    Control* c = NewDefaultPoint3Controller();
    color->set_controller(c);
    EXPECT_EQ(color->GetInterface(I_CONTROL), c);
    EXPECT_EQ(color->SubAnimName(0), u"Bezier Point3");
    EXPECT_EQ(color->GetInterface(0x1011), nullptr);
    EXPECT_TRUE(multiplier->AssignController(NewDefaultFloatController(), 0));
    EXPECT_NE(multiplier->GetInterface(I_CONTROL), nullptr);
    color->set_controller(nullptr);
    EXPECT_EQ(color->GetInterface(I_CONTROL), nullptr);
    group->DeleteThis();
}

}  // namespace

namespace {

// A script value made from a controller converts back to it and describes itself with the class
// name; converting a non-controller value throws ConversionError naming the value and the target
// type.
TEST(ControllerScriptValues, ConvertToTheirControllerAndOnlyThey) {
    auto* c = new LinearFloatControl;
    Value* v = MAXControl::intern(c, 0);
    EXPECT_EQ(v->to_controller(), c);
    EXPECT_EQ(v->describe(), u"Controller:Linear Float");
    Integer three(3);
    try {
        three.to_controller();
        ADD_FAILURE() << "no conversion error";
    } catch (const ConversionError& e) {
        EXPECT_STREQ(e.what(), "Unable to convert: 3 to type: Controller");
    }
    collect_values();  // the value held the only reference: the leak check sees the controller freed
}

TEST(ControllerScriptValues, KeepTheirControllerAliveOnlyWhileNothingElseLetsItGo) {
    graph_test::Holder owner(1);
    auto* c = new LinearFloatControl;
    owner.ReplaceReference(0, c);
    MAXControl::intern(c);
    collect_values();
    EXPECT_EQ(owner.refs[0], c);  // still referenced by its owner, not deleted with the value

    Value* v = MAXControl::intern(c);
    owner.DeleteReference(0);  // the value's reference keeps it
    EXPECT_EQ(v->to_controller(), c);
    c->DeleteThis();  // deleted elsewhere: the value no longer leads to it
    EXPECT_EQ(v->to_controller(), nullptr);
    // After the controller is deleted, the description keeps the prefix with an empty name.
    EXPECT_EQ(v->describe(), u"Controller:");
    collect_values();
}

}  // namespace
