#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "animation/key_readers.h"
#include "errors/export_errors.h"
#include "host/key_control.h"

namespace {

using ::testing::ElementsAre;

class KeyReadersTest : public ::testing::Test {
protected:
    void SetUp() override { exportErrorList().clear(); }
    void TearDown() override { exportErrorList().clear(); }
};

template <class Keys>
std::vector<double> timesOf(const Keys& keys) {
    std::vector<double> times;
    for (const auto& key : keys)
        times.push_back(key.time);
    return times;
}

TEST_F(KeyReadersTest, FloatKeysTakeSecondsAndValues) {
    hoststub::LinearFloatControl control;
    control.SetKey(4800, 2.0f);
    control.SetKey(-160, -1.0f);
    control.SetKey(0, 0.5f);
    FloatKeys keys{{9, 9}};
    readFloatControllerKeys(keys, &control, "Box01");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(timesOf(keys), (std::vector<double>{-160 / 4800.0, 0.0, 1.0}));
    EXPECT_EQ(keys[0].value, -1.0f);
    EXPECT_EQ(keys[1].value, 0.5f);
    EXPECT_EQ(keys[2].value, 2.0f);
    EXPECT_TRUE(exportErrorList().empty());
}

TEST_F(KeyReadersTest, OnlyFloatAndPoint3ReportMissingKeys) {
    hoststub::LinearFloatControl floats;
    hoststub::BezierPoint3Control points;
    hoststub::LinearPositionControl positions;
    hoststub::LinearRotationControl rotations;
    hoststub::LinearScaleControl scales;
    FloatKeys floatKeys{{1, 1}};
    Point3Keys point3Keys{{1, {}}};
    PositionKeys positionKeys{{1, {}}};
    RotationKeys rotationKeys{{1, {}}};
    readFloatControllerKeys(floatKeys, &floats, "Lamp");
    readPoint3ControllerKeys(point3Keys, &points, "Lamp");
    readPositionControllerKeys(positionKeys, &positions, "Lamp");
    readRotationControllerKeys(rotationKeys, &rotations, "Lamp");
    readScaleControllerKeys(rotationKeys, positionKeys, &scales, "Lamp");
    EXPECT_TRUE(floatKeys.empty() && point3Keys.empty() && positionKeys.empty() && rotationKeys.empty());
    EXPECT_THAT(exportErrorList(), ElementsAre("Node Lamp doesn't have any keys in float controller.",
                                               "Node Lamp doesn't have any keys in point3 controller."));

    exportErrorList().clear();
    readFloatControllerKeys(floatKeys, nullptr, "Lamp");
    readPoint3ControllerKeys(point3Keys, nullptr, "Lamp");
    EXPECT_TRUE(floatKeys.empty() && point3Keys.empty());
    EXPECT_TRUE(exportErrorList().empty());
}

TEST_F(KeyReadersTest, VectorKeysKeepTheirComponents) {
    hoststub::BezierPoint3Control points;
    points.SetKey(2400, Point3(1, 2, 3));
    Point3Keys point3Keys;
    readPoint3ControllerKeys(point3Keys, &points, "n");
    ASSERT_EQ(point3Keys.size(), 1u);
    EXPECT_EQ(point3Keys[0].time, 0.5);
    EXPECT_EQ(point3Keys[0].value, osg::Vec3f(1, 2, 3));

    hoststub::LinearPositionControl positions;
    positions.SetKey(9600, Point3(0.1f, -2, 30));
    PositionKeys positionKeys;
    readPositionControllerKeys(positionKeys, &positions, "n");
    ASSERT_EQ(positionKeys.size(), 1u);
    EXPECT_EQ(positionKeys[0].time, 2.0);
    EXPECT_EQ(positionKeys[0].value, osg::Vec3d(0.1f, -2, 30));
}

void expectQuat(const osg::Quat& q, double x, double y, double z, double w) {
    EXPECT_NEAR(q.x(), x, 1e-6);
    EXPECT_NEAR(q.y(), y, 1e-6);
    EXPECT_NEAR(q.z(), z, 1e-6);
    EXPECT_NEAR(q.w(), w, 1e-6);
}

TEST_F(KeyReadersTest, RotationsAreNegatedAndKeepTheirSign) {
    hoststub::LinearRotationControl rotations;
    const Quat q = Quat(0.1f, 0.2f, 0.3f, 0.927f).Normalize();
    rotations.SetKey(0, q);
    rotations.SetKey(4800, -q);
    rotations.SetKey(9600, q);
    RotationKeys keys;
    readRotationControllerKeys(keys, &rotations, "n");
    ASSERT_EQ(keys.size(), 3u);
    for (const auto& key : keys)
        expectQuat(key.value, -q.x, -q.y, -q.z, q.w);
}

TEST_F(KeyReadersTest, ScaleKeysGiveOrientationsAndFactorsAtTheSameTimes) {
    hoststub::LinearScaleControl scales;
    const Quat q(0, 0, 0.6f, 0.8f);
    scales.SetKey(0, ScaleValue(Point3(1, 2, 3), q));
    scales.SetKey(160, ScaleValue(Point3(2, 2, 2), -q));
    scales.SetKey(320, ScaleValue(Point3(4, 5, 6)));
    RotationKeys orientations;
    PositionKeys factors;
    readScaleControllerKeys(orientations, factors, &scales, "n");
    ASSERT_EQ(orientations.size(), 3u);
    ASSERT_EQ(factors.size(), 3u);
    EXPECT_EQ(timesOf(orientations), timesOf(factors));
    expectQuat(orientations[0].value, 0, 0, -0.6f, 0.8f);
    expectQuat(orientations[1].value, 0, 0, -0.6f, 0.8f);
    expectQuat(orientations[2].value, 0, 0, 0, 1);
    EXPECT_EQ(factors[0].value, osg::Vec3d(1, 2, 3));
    EXPECT_EQ(factors[2].value, osg::Vec3d(4, 5, 6));
}

}  // namespace
