#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/walk_fixture.h"
#include "walk/argument_animation.h"

namespace {

using hoststub::LinearFloatControl;
using hoststub::LinearPositionControl;
using hoststub::LinearRotationControl;
using hoststub::LinearScaleControl;
using ::testing::ElementsAre;

class ArgumentAnimationTest : public WalkTest {};

void expectQuat(const osg::Quat& q, double x, double y, double z, double w) {
    EXPECT_NEAR(q.x(), x, 1e-6);
    EXPECT_NEAR(q.y(), y, 1e-6);
    EXPECT_NEAR(q.z(), z, 1e-6);
    EXPECT_NEAR(q.w(), w, 1e-6);
}

template <class Channels>
std::vector<std::uint32_t> argumentsOf(const Channels& channels) {
    std::vector<std::uint32_t> arguments;
    for (const auto& channel : channels)
        arguments.push_back(channel.argument);
    return arguments;
}

TEST_F(ArgumentAnimationTest, RotationEntryGivesOneChannelAndBaseValuesFromEveryController) {
    INode* door = node(u"door");
    hoststub::PRSControl* prs = transformOf(door);
    static_cast<LinearPositionControl*>(prs->GetPositionController())->SetKey(0, Point3(1, 2, 3));
    static_cast<LinearScaleControl*>(prs->GetScaleController())
        ->SetKey(0, ScaleValue(Point3(2, 3, 4), Quat(0, 0.6f, 0, 0.8f)));
    const Quat z90(0, 0, 0.70710678f, 0.70710678f);
    const Quat rest(0.6f, 0, 0, 0.8f);
    prs->SetRotationController(argumentController<RotationKivrelControl>(
        rest, {{2, keyed<LinearRotationControl, Quat>({{0, Quat()}, {4800, z90}, {9600, Quat()}})}}));

    model::Ref<model::ArgAnimationNode> animation = ArgAnimationReader().read(door);
    ASSERT_TRUE(animation);
    EXPECT_TRUE(animation->getPositionChannels().empty());
    EXPECT_TRUE(animation->getScaleChannels().empty());
    ASSERT_EQ(argumentsOf(animation->getRotationChannels()), std::vector<std::uint32_t>{2});
    const auto& keys = animation->getRotationChannels()[0].keys;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1].time, 1.0);
    expectQuat(keys[1].value, 0, 0, -0.70710678, 0.70710678);

    EXPECT_EQ(animation->position, osg::Vec3d(1, 2, 3));
    expectQuat(animation->rotation, -0.6, 0, 0, 0.8);
    expectQuat(animation->scaleOrientation, 0, -0.6, 0, 0.8);
    EXPECT_EQ(animation->scale, osg::Vec3d(2, 3, 4));
    EXPECT_STREQ(animation->getName(), "");
    EXPECT_TRUE(exportErrorList().empty());
}

TEST_F(ArgumentAnimationTest, ChannelsComeInAscendingArgumentOrderAndTheLaterEntryWins) {
    INode* lever = node(u"lever");
    auto* early = keyed<LinearPositionControl, Point3>({{0, Point3(0, 0, 0)}, {4800, Point3(9, 9, 9)}});
    auto* late = keyed<LinearPositionControl, Point3>({{0, Point3(0, 0, 0)}, {4800, Point3(1, 0, 0)}});
    auto* other = keyed<LinearPositionControl, Point3>({{0, Point3(0, 0, 0)}, {4800, Point3(0, 1, 0)}});
    transformOf(lever)->SetPositionController(
        argumentController<PositionKivrelControl>(Point3(0, 0, 0), {{7, early}, {3, other}, {7, late}, {-1, other}}));
    transformOf(lever)->SetScaleController(argumentController<ScaleKivrelControl>(
        ScaleValue(Point3(1, 1, 1)), {{5, keyed<LinearScaleControl, ScaleValue>({{0, ScaleValue(Point3(1, 1, 1))}})}}));

    model::Ref<model::ArgAnimationNode> animation = ArgAnimationReader().read(lever);
    ASSERT_TRUE(animation);
    ASSERT_EQ(argumentsOf(animation->getPositionChannels()), (std::vector<std::uint32_t>{3, 7}));
    EXPECT_EQ(animation->getPositionChannels()[1].keys.back().value, osg::Vec3d(1, 0, 0));
    EXPECT_EQ(argumentsOf(animation->getScaleChannels()), std::vector<std::uint32_t>{5});
}

TEST_F(ArgumentAnimationTest, KeysAreSortedAndReducedPerList) {
    INode* arm = node(u"arm");
    // A straight line: the middle key is reproduced by its neighbours and dropped.
    transformOf(arm)->SetPositionController(argumentController<PositionKivrelControl>(
        Point3(0, 0, 0),
        {{1, keyed<LinearPositionControl, Point3>(
                 {{9600, Point3(2, 2, 2)}, {0, Point3(0, 0, 0)}, {4800, Point3(1, 1, 1)}})}}));
    // Constant orientation, changing factors: the two lists end with different lengths.
    transformOf(arm)->SetScaleController(argumentController<ScaleKivrelControl>(
        ScaleValue(Point3(1, 1, 1)), {{1, keyed<LinearScaleControl, ScaleValue>({{0, ScaleValue(Point3(1, 1, 1))},
                                                                                  {4800, ScaleValue(Point3(5, 1, 1))},
                                                                                  {9600, ScaleValue(Point3(2, 1, 1))}})}}));

    model::Ref<model::ArgAnimationNode> animation = ArgAnimationReader().read(arm);
    ASSERT_TRUE(animation);
    const auto& positions = animation->getPositionChannels().at(0).keys;
    ASSERT_EQ(positions.size(), 2u);
    EXPECT_EQ(positions[0].time, 0.0);
    EXPECT_EQ(positions[1].time, 2.0);
    EXPECT_EQ(positions[1].value, osg::Vec3d(2, 2, 2));
    const auto& scale = animation->getScaleChannels().at(0);
    EXPECT_EQ(scale.orientationKeys.size(), 1u);
    EXPECT_EQ(scale.scaleKeys.size(), 3u);
}

TEST_F(ArgumentAnimationTest, NodesWithoutUsableEntries) {
    INode* plain = node(u"plain");
    transformOf(plain);
    EXPECT_FALSE(ArgAnimationReader().read(plain));
    EXPECT_FALSE(ArgAnimationReader().read(node(u"no controller")));

    INode* negative = node(u"negative");
    transformOf(negative)->SetPositionController(argumentController<PositionKivrelControl>(
        Point3(0, 0, 0), {{-1, keyed<LinearPositionControl, Point3>({{0, Point3(1, 1, 1)}})}}));
    EXPECT_FALSE(ArgAnimationReader().read(negative));

    // An entry without keys still makes the node, with its base values but no channel.
    INode* empty = node(u"empty");
    transformOf(empty)->SetPositionController(
        argumentController<PositionKivrelControl>(Point3(4, 5, 6), {{0, new LinearPositionControl}}));
    model::Ref<model::ArgAnimationNode> animation = ArgAnimationReader().read(empty);
    ASSERT_TRUE(animation);
    EXPECT_TRUE(animation->hasNoKeys());
    EXPECT_EQ(animation->position, osg::Vec3d(4, 5, 6));
    EXPECT_TRUE(exportErrorList().empty());
}

// A keyframe controller that counts the values read from it.
template <class Base>
class Counted : public Base {
public:
    void GetValue(TimeValue t, void* value, Interval& valid, GetSetMethod method) override {
        ++reads;
        Base::GetValue(t, value, valid, method);
    }
    int reads = 0;
};

template <class Key>
void expectSameKeys(const kx::vector<Key>& actual, const kx::vector<Key>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t k = 0; k < actual.size(); ++k) {
        EXPECT_EQ(actual[k].time, expected[k].time);
        EXPECT_EQ(actual[k].value, expected[k].value);
    }
}

void expectSameAnimation(const model::ArgAnimationNode& actual, const model::ArgAnimationNode& expected) {
    ASSERT_EQ(argumentsOf(actual.getPositionChannels()), argumentsOf(expected.getPositionChannels()));
    ASSERT_EQ(argumentsOf(actual.getRotationChannels()), argumentsOf(expected.getRotationChannels()));
    ASSERT_EQ(argumentsOf(actual.getScaleChannels()), argumentsOf(expected.getScaleChannels()));
    for (std::size_t c = 0; c < actual.getPositionChannels().size(); ++c)
        expectSameKeys(actual.getPositionChannels()[c].keys, expected.getPositionChannels()[c].keys);
    for (std::size_t c = 0; c < actual.getRotationChannels().size(); ++c)
        expectSameKeys(actual.getRotationChannels()[c].keys, expected.getRotationChannels()[c].keys);
    for (std::size_t c = 0; c < actual.getScaleChannels().size(); ++c) {
        expectSameKeys(actual.getScaleChannels()[c].orientationKeys, expected.getScaleChannels()[c].orientationKeys);
        expectSameKeys(actual.getScaleChannels()[c].scaleKeys, expected.getScaleChannels()[c].scaleKeys);
    }
    EXPECT_EQ(actual.position, expected.position);
    EXPECT_EQ(actual.rotation, expected.rotation);
    EXPECT_EQ(actual.scaleOrientation, expected.scaleOrientation);
    EXPECT_EQ(actual.scale, expected.scale);
}

TEST_F(ArgumentAnimationTest, SharedKeyedControllersAreReadOnceAnExportAndEachNodeGetsWhatItsOwnReadGives) {
    const Quat z90(0, 0, 0.70710678f, 0.70710678f);
    auto* slide = keyed<Counted<LinearPositionControl>, Point3>(
        {{0, Point3(0, 0, 0)}, {4800, Point3(1, 1, 1)}, {9600, Point3(2, 2, 2)}, {14400, Point3(0, 5, 0)}});
    auto* swing = keyed<Counted<LinearRotationControl>, Quat>({{0, Quat()}, {4800, z90}, {9600, Quat()}});
    auto* grow = keyed<Counted<LinearScaleControl>, ScaleValue>(
        {{0, ScaleValue(Point3(1, 1, 1))}, {4800, ScaleValue(Point3(2, 1, 1))}});
    auto* position = argumentController<PositionKivrelControl>(Point3(1, 2, 3), {{2, slide}});
    auto* rotation = argumentController<RotationKivrelControl>(Quat(), {{2, swing}});
    auto* scale = argumentController<ScaleKivrelControl>(ScaleValue(Point3(1, 1, 1)), {{4, grow}});

    std::vector<INode*> nodes;
    for (int n = 0; n < 3; ++n) {
        INode* door = node(u"door" + MSTR(1, char16_t(u'0' + n)));
        transformOf(door)->SetPositionController(position);
        transformOf(door)->SetRotationController(rotation);
        transformOf(door)->SetScaleController(scale);
        nodes.push_back(door);
    }
    // The shared position controller beside a plain rotation of the node's own.
    INode* lid = node(u"lid");
    transformOf(lid)->SetPositionController(position);
    static_cast<LinearRotationControl*>(transformOf(lid)->GetRotationController())->SetKey(0, z90);
    nodes.push_back(lid);
    // An argument controller of its own holding the shared keys under another argument, beside keys of its own.
    INode* hatch = node(u"hatch");
    transformOf(hatch)->SetPositionController(argumentController<PositionKivrelControl>(
        Point3(7, 8, 9),
        {{5, slide}, {1, keyed<LinearPositionControl, Point3>({{0, Point3(0, 0, 0)}, {4800, Point3(3, 0, 0)}})}}));
    nodes.push_back(hatch);

    ArgAnimationReader reader;
    std::vector<model::Ref<model::ArgAnimationNode>> animations;
    for (INode* n : nodes)
        animations.push_back(reader.read(n));
    EXPECT_EQ(slide->reads, 4);
    EXPECT_EQ(swing->reads, 3);
    EXPECT_EQ(grow->reads, 2);

    for (std::size_t i = 0; i < nodes.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(animations[i]);
        model::Ref<model::ArgAnimationNode> own = ArgAnimationReader().read(nodes[i]);
        ASSERT_TRUE(own);
        EXPECT_NE(animations[i], own);
        expectSameAnimation(*animations[i], *own);
    }
    EXPECT_EQ(argumentsOf(animations.back()->getPositionChannels()), (std::vector<std::uint32_t>{1, 5}));
    expectSameKeys(animations.back()->getPositionChannels()[1].keys, animations[0]->getPositionChannels()[0].keys);
    EXPECT_EQ(animations[0]->getPositionChannels()[0].keys.size(), 3u);
    expectQuat(animations[3]->rotation, 0, 0, -0.70710678, 0.70710678);
    EXPECT_EQ(animations.back()->position, osg::Vec3d(7, 8, 9));
}

// Key times as given, repeats included (the keyframe controllers merge keys at one tick).
class KeyTimesControl : public Control {
public:
    explicit KeyTimesControl(std::vector<TimeValue> ticks) : ticks_(std::move(ticks)) {}
    Class_ID ClassID() override { return LINEAR_FLOAT_CLASS_ID; }
    SClass_ID SuperClassID() override { return CTRL_FLOAT_CLASS_ID; }
    void GetValue(TimeValue, void*, Interval&, GetSetMethod) override {}
    void SetValue(TimeValue, void*, int, GetSetMethod) override {}
    int NumKeys() override {
        ++asked;
        return int(ticks_.size());
    }
    TimeValue GetKeyTime(int i) override { return ticks_.at(i); }

    int asked = 0;  // calls of NumKeys

private:
    std::vector<TimeValue> ticks_;
};

struct VisibilityCase {
    const char* what;
    std::vector<TimeValue> ticks;
    std::vector<std::pair<double, double>> ranges;
};

TEST_F(ArgumentAnimationTest, VisibilityKeyTimesPairIntoRanges) {
    const std::vector<VisibilityCase> cases = {
        {"unsorted, odd count", {4800, 0, 9600}, {{0.0, 1.0}, {2.0, 1e300}}},
        {"one key opens a range", {-480}, {{-0.1, 1e300}}},
        {"same tick twice", {2400, 2400}, {{0.5, 0.5}}},
        {"two ranges", {0, 4800, 9600, 14400}, {{0.0, 1.0}, {2.0, 3.0}}},
    };
    for (const VisibilityCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto* keys = new KeyTimesControl(c.ticks);
        INode* hatch = node(u"hatch");
        hatch->SetVisController(argumentController<VisibilityKivrelControl>(1.0f, {{4, keys}}));

        model::Ref<model::ArgVisibilityNode> visibility = ArgVisibilityReader().read(hatch);
        ASSERT_TRUE(visibility);
        EXPECT_STREQ(visibility->getName(), "hatch");
        ASSERT_EQ(visibility->getEntries().size(), 1u);
        EXPECT_EQ(visibility->getEntries()[0].argument, 4u);
        std::vector<std::pair<double, double>> ranges;
        for (const auto& range : visibility->getEntries()[0].ranges)
            ranges.emplace_back(range.from, range.to);
        EXPECT_EQ(ranges, c.ranges);
    }
}

TEST_F(ArgumentAnimationTest, VisibilityEntriesKeepControllerOrderAndReportMissingKeys) {
    INode* hatch = node(u"hatch");
    hatch->SetVisController(argumentController<VisibilityKivrelControl>(
        1.0f, {{9, keyed<LinearFloatControl, float>({{0, 1.0f}, {4800, 0.0f}})},
               {3, new LinearFloatControl},
               {-2, keyed<LinearFloatControl, float>({{0, 1.0f}})},
               {1, keyed<LinearFloatControl, float>({{0, 1.0f}})}}));
    model::Ref<model::ArgVisibilityNode> visibility = ArgVisibilityReader().read(hatch);
    ASSERT_TRUE(visibility);
    ASSERT_EQ(visibility->getEntries().size(), 2u);
    EXPECT_EQ(visibility->getEntries()[0].argument, 9u);
    EXPECT_EQ(visibility->getEntries()[1].argument, 1u);
    ASSERT_EQ(exportErrorList().size(), 1u);
    EXPECT_THAT(exportErrorList()[0], ::testing::StartsWith("Zero number of keys! In node: hatch.\tFile: "));
}

TEST_F(ArgumentAnimationTest, NoVisibilityNodeWithoutRanges) {
    INode* keyless = node(u"keyless");
    keyless->SetVisController(argumentController<VisibilityKivrelControl>(
        1.0f, {{0, new LinearFloatControl}, {1, new LinearFloatControl}}));
    EXPECT_FALSE(ArgVisibilityReader().read(keyless));
    EXPECT_EQ(exportErrorList().size(), 2u);

    INode* plainVisibility = node(u"plain");
    plainVisibility->SetVisController(keyed<LinearFloatControl, float>({{0, 1.0f}, {4800, 0.0f}}));
    EXPECT_FALSE(ArgVisibilityReader().read(plainVisibility));
    EXPECT_FALSE(ArgVisibilityReader().read(node(u"always")));
}

TEST_F(ArgumentAnimationTest, ASharedKeylessControllerIsReportedOnceAndEveryNodeWithOneIsNamed) {
    constexpr int kSharingEntries = 40;
    constexpr int kNodes = 3;
    auto* keyless = new KeyTimesControl({});
    auto* shared = argumentController<VisibilityKivrelControl>(1.0f, {});
    for (int i = 0; i < kSharingEntries; ++i)
        shared->SetEntryArgument(shared->AppendController(keyless), i);
    shared->SetEntryArgument(shared->AppendController(new KeyTimesControl({9600, 0})), 7);
    auto* ownKeyless = new KeyTimesControl({});
    shared->SetEntryArgument(shared->AppendController(ownKeyless), 8);

    ArgVisibilityReader reader;
    for (int n = 0; n < kNodes; ++n) {
        INode* hatch = node(u"hatch" + MSTR(1, char16_t(u'0' + n)));
        hatch->SetVisController(shared);
        model::Ref<model::ArgVisibilityNode> visibility = reader.read(hatch);
        ASSERT_TRUE(visibility);
        EXPECT_EQ(visibility->getName(), "hatch" + std::to_string(n));
        ASSERT_EQ(visibility->getEntries().size(), 1u);
        EXPECT_EQ(visibility->getEntries()[0].argument, 7u);
        ASSERT_EQ(visibility->getEntries()[0].ranges.size(), 1u);
        EXPECT_EQ(visibility->getEntries()[0].ranges[0].to, 2.0);
    }
    // A controller of its own holding the shared keyless one again and two new ones.
    INode* lid = node(u"lid");
    lid->SetVisController(argumentController<VisibilityKivrelControl>(
        1.0f, {{0, keyless}, {1, new KeyTimesControl({})}, {2, new KeyTimesControl({})}}));
    EXPECT_FALSE(reader.read(lid));

    std::vector<std::string> reported;
    for (const std::string& error : exportErrorList())
        reported.push_back(error.substr(0, error.find('\t')));
    const std::string prefix = "Zero number of keys! In node: ";
    EXPECT_THAT(reported, ElementsAre(prefix + "hatch0.", prefix + "hatch0.", prefix + "hatch1.", prefix + "hatch2.",
                                      prefix + "lid.", prefix + "lid."));
    // The shared controller's entries were read for the first node only.
    EXPECT_EQ(keyless->asked, kSharingEntries + 1);
    EXPECT_EQ(ownKeyless->asked, 1);
}

}  // namespace
