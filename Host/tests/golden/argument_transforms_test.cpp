// A node keeps its world transform while the scene stays as it is; an argument controller of the loaded module
// reads each entry at its argument's time, so a change of the current argument moves the nodes under it at once.
#include <gtest/gtest.h>

#include "golden_plugins.h"
#include "host.h"
#include "host/key_control.h"
#include "host/plugin_manager.h"
#include "host/prs_control.h"
#include "host/scene.h"
#include "host/testing/reset.h"
#include "kivrel/IKivrel.h"

namespace {

class ArgumentTransforms : public ::testing::Test {
protected:
    static void SetUpTestSuite() { plugins().load(golden::pluginFolder + "/Kivrel.so"); }
    static void TearDownTestSuite() { plugins().unload_all(); }
    void TearDown() override { hoststub::testing::reset_host(); }

    static hoststub::PluginManager& plugins() {
        static hoststub::PluginManager manager;
        return manager;
    }
};

// A position from the origin at time 0 to `to` at time 100.
hoststub::LinearPositionControl* slide(const Point3& to) {
    auto* keyed = new hoststub::LinearPositionControl;
    keyed->SetKey(0, Point3());
    keyed->SetKey(100, to);
    return keyed;
}

TEST_F(ArgumentTransforms, ANodeFollowsItsParentsArgumentControllerWhenTheCurrentArgumentChanges) {
    hoststub::Scene& scene = hoststub::scene();
    INode* parent = scene.create_node(u"parent");
    INode* child = scene.create_node(u"child", parent);
    child->SetNodeTM(0, TransMatrix(Point3(0, 0, 1)));
    auto* argument = static_cast<IKivrel*>(plugins().create_object(CTRL_POSITION_CLASS_ID, KIVREL_POSITION_CLASS_ID));
    ASSERT_NE(argument, nullptr);
    const int alongX = argument->AppendController(slide(Point3(10, 0, 0)));
    argument->SetEntryArgument(alongX, 1);
    argument->SetEntryArgument(argument->AppendController(slide(Point3(0, 10, 0))), 2);  // current: 2
    auto* motion = new hoststub::PRSControl;
    motion->AssignController(argument, 0);
    parent->SetTMController(motion);

    // Argument 2 is read at the asked time, argument 1 at its own, still 0.
    GetCOREInterface()->SetTime(80);
    EXPECT_EQ(Point3() * child->GetNodeTM(50), Point3(0, 5, 1));
    // Argument 2 stays where the host's time was, 80; argument 1 is read at the asked time now.
    argument->SetActiveIndex(alongX);
    EXPECT_EQ(Point3() * child->GetNodeTM(50), Point3(5, 8, 1));
    EXPECT_EQ(Point3() * parent->GetNodeTM(50), Point3(5, 8, 0));
}

}  // namespace
