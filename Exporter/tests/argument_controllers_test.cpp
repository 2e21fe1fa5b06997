#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "animation/argument_controllers.h"
#include "errors/export_errors.h"
#include "helpers/argument_properties.h"
#include "host/key_control.h"
#include "kx/exception.h"
#include "properties.h"
#include "support/test_kivrel.h"

namespace {

using Slots = std::array<Control*, 3>;

TEST(CollectArgumentControllersTest, LaterEntriesWinAndInvalidOnesAreSkipped) {
    hoststub::LinearFloatControl a, b, c;
    TestKivrel controller(KIVREL_POSITION_CLASS_ID, {{3, &a}, {-1, &b}, {3, &c}, {5, nullptr}}, 0.0f);
    ArgumentControllers map;
    collectArgumentControllers(map, &controller, 1);
    EXPECT_EQ(map, (ArgumentControllers{{3, Slots{nullptr, &c, nullptr}}}));

    TestKivrel other(KIVREL_SCALE_CLASS_ID, {{3, &a}, {7, &b}}, 0.0f);
    collectArgumentControllers(map, &other, 2);
    collectArgumentControllers(map, nullptr, 0);
    EXPECT_EQ(map, (ArgumentControllers{{3, Slots{nullptr, &c, &a}}, {7, Slots{nullptr, nullptr, &b}}}));
}

class ArgumentPropertiesTest : public ::testing::Test {
protected:
    void SetUp() override { exportErrorList().clear(); }
    void TearDown() override { exportErrorList().clear(); }
};

TEST_F(ArgumentPropertiesTest, ControllersWithoutKeyedEntriesOrOfAnotherClassGiveNull) {
    hoststub::LinearFloatControl unkeyed, keyed;
    keyed.SetKey(0, 1.0f);
    TestKivrel none(KIVREL_FLOAT_CLASS_ID, {{1, &unkeyed}, {2, nullptr}}, 0.0f);
    TestKivrel some(KIVREL_FLOAT_CLASS_ID, {{1, &unkeyed}, {2, &keyed}}, 0.0f);
    TestKivrel empty(KIVREL_FLOAT_CLASS_ID, {}, 0.0f);
    EXPECT_EQ(utils::getArgumentController(&none, KIVREL_FLOAT_CLASS_ID), nullptr);
    EXPECT_EQ(utils::getArgumentController(&empty, KIVREL_FLOAT_CLASS_ID), nullptr);
    EXPECT_EQ(utils::getArgumentController(&some, KIVREL_POINT3_CLASS_ID), nullptr);
    EXPECT_EQ(utils::getArgumentController(&some, KIVREL_FLOAT_CLASS_ID), &some);
    EXPECT_EQ(utils::getArgumentController(&keyed, KIVREL_FLOAT_CLASS_ID), nullptr);
    EXPECT_EQ(utils::getArgumentController(nullptr, KIVREL_FLOAT_CLASS_ID), nullptr);
}

TEST_F(ArgumentPropertiesTest, FloatKeysGetTheStaticValueAddedAndAreReduced) {
    hoststub::LinearFloatControl keys;
    keys.SetKey(0, 1.0f);
    keys.SetKey(4800, 2.0f);
    keys.SetKey(9600, 3.0005f);
    TestKivrel controller(KIVREL_FLOAT_CLASS_ID, {{4, &keys}}, 0.5f);
    model::Ref<model::IProperty> property;
    utils::makeAnimatedFloatProperty(property, "intensity", &controller, u"Lamp");
    auto* animated = dynamic_cast<model::AnimatedFloatProperty*>(property.get());
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(animated->name, "intensity");
    EXPECT_EQ(animated->argument, 4u);
    // The middle key lies on the line within 0.001.
    ASSERT_EQ(animated->keys.size(), 2u);
    EXPECT_EQ(animated->keys[0].time, 0.0);
    EXPECT_FLOAT_EQ(animated->keys[0].value, 1.5f);
    EXPECT_EQ(animated->keys[1].time, 2.0);
    EXPECT_FLOAT_EQ(animated->keys[1].value, 3.5005f);
}

TEST_F(ArgumentPropertiesTest, Point3KeysGetTheStaticValuePerComponent) {
    hoststub::BezierPoint3Control keys;
    keys.SetKey(0, Point3(1, 2, 3));
    keys.SetKey(4800, Point3(0, 0, 0));
    TestKivrel controller(KIVREL_POINT3_CLASS_ID, {{0, &keys}}, Point3(10, 20, 30));
    model::Ref<model::IProperty> property;
    utils::makeAnimatedVec3Property(property, "color", &controller, u"Lamp");
    auto* animated = dynamic_cast<model::AnimatedVec3fProperty*>(property.get());
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(animated->argument, 0u);
    ASSERT_EQ(animated->keys.size(), 2u);
    EXPECT_EQ(animated->keys[0].value, osg::Vec3f(11, 22, 33));
    EXPECT_EQ(animated->keys[1].value, osg::Vec3f(10, 20, 30));
}

TEST_F(ArgumentPropertiesTest, OneArgumentExactly) {
    hoststub::LinearFloatControl a, b;
    a.SetKey(0, 1.0f);
    b.SetKey(0, 1.0f);
    TestKivrel two(KIVREL_FLOAT_CLASS_ID, {{1, &a}, {2, &b}}, 0.0f);
    TestKivrel none(KIVREL_FLOAT_CLASS_ID, {{-1, &a}}, 0.0f);
    model::Ref<model::IProperty> property;
    auto message = [&](auto make, IKivrel* controller) -> std::string {
        try {
            make(property, "power", controller, u"Lamp01");
        } catch (const kx::ExtException& e) {
            return e.what();
        }
        return "no error";
    };
    const std::string floatText = "Argument with name 'power' MUST have only one argument per parameter. Obj: Lamp01.";
    const std::string point3Text = "Light source MUST have only one argument per parameter.Obj: Lamp01.";
    EXPECT_EQ(message(utils::makeAnimatedFloatProperty, &two), floatText);
    EXPECT_EQ(message(utils::makeAnimatedFloatProperty, &none), floatText);
    EXPECT_EQ(message(utils::makeAnimatedVec3Property, &two), point3Text);
    EXPECT_EQ(property, nullptr);
}

TEST_F(ArgumentPropertiesTest, AnUnkeyedSubControllerIsReportedAndGivesNoKeys) {
    hoststub::LinearFloatControl unkeyed;
    TestKivrel controller(KIVREL_FLOAT_CLASS_ID, {{2, &unkeyed}}, 0.0f);
    model::Ref<model::IProperty> property;
    utils::makeAnimatedFloatProperty(property, "power", &controller, u"Lamp01");
    auto* animated = dynamic_cast<model::AnimatedFloatProperty*>(property.get());
    ASSERT_NE(animated, nullptr);
    EXPECT_TRUE(animated->keys.empty());
    EXPECT_THAT(exportErrorList(), ::testing::ElementsAre("Node Lamp01 doesn't have any keys in float controller."));
}

}  // namespace
