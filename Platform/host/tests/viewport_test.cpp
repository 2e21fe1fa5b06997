/*
 * Tests viewport redraw and the recording graphics window. Callbacks registered on the Interface
 * run on redraw_views in registration order. Every call on the active view's graphics window is
 * recorded, and take_graphics_calls returns and clears the record. A testing switch makes the
 * active view report no window, and TearDown restores it.
 */
#include "host/viewport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/interface.h"
#include "host/testing/viewport.h"

namespace {

// Draws its tag as text at its own column, so the record shows which callback ran and in what order.
class TaggedCallback : public RedrawViewsCallback {
public:
    // column sets the x position of the drawn text, so two callbacks never draw at the same spot.
    TaggedCallback(int column, std::u16string tag) : column_(column), tag_(std::move(tag)) {}
    // Records the interface it was given and, when the active view has a window, draws its tag.
    // Without a window it returns early.
    void proc(Interface* ip) override {
        seen = ip;
        GraphicsWindow* gw = ip->GetActiveViewExp().getGW();
        if (!gw)
            return;
        IPoint3 at(column_, 7, 0);
        gw->hText(&at, tag_.c_str());
    }
    Interface* seen = nullptr;

private:
    int column_;
    std::u16string tag_;
};

class ViewportTest : public ::testing::Test {
protected:
    // Restores the graphics window and drains the record, so the next test starts with an empty
    // call list.
    void TearDown() override {
        hoststub::testing::set_active_view_has_graphics_window(true);
        hoststub::testing::take_graphics_calls();
    }
};

// Registrations outlive a test (the host never forgets a callback), so each test registers objects of its own
// that live for the whole process.
TEST_F(ViewportTest, RedrawCallsEachRegisteredCallbackOnceInRegistrationOrder) {
    static TaggedCallback first(1, u"first"), second(2, u"second");
    Interface* ip = GetCOREInterface();
    ip->RegisterRedrawViewsCallback(&first);
    ip->RegisterRedrawViewsCallback(&second);
    ip->RegisterRedrawViewsCallback(&first);  // refused: already there
    // Null is refused as well; only the two tags are expected below.
    ip->RegisterRedrawViewsCallback(nullptr);

    hoststub::redraw_views();
    EXPECT_EQ(first.seen, ip);
    std::vector<std::u16string> texts;
    // Only this test's tags are kept, since callbacks registered by earlier tests in the process
    // also draw on every redraw.
    for (const auto& call : hoststub::testing::take_graphics_calls())
        if (call.kind == hoststub::testing::GraphicsCall::Text && (call.text == u"first" || call.text == u"second"))
            texts.push_back(call.text);
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"first", u"second"}));
}

TEST_F(ViewportTest, GraphicsWindowRecordsTransformColourAndTextInOrder) {
    GraphicsWindow* gw = GetCOREInterface()->GetActiveViewExp().getGW();
    ASSERT_NE(gw, nullptr);
    Matrix3 moved;
    moved.SetTrans(Point3(1, 2, 3));
    gw->setTransform(moved);
    gw->setColor(TEXT_COLOR, 1, 0.5f, 0);
    IPoint3 at(20, 150, 0);
    gw->hText(&at, u"Node 'Box01':");

    // Returns the record and clears it, which is why a second take right after comes back empty.
    const auto calls = hoststub::testing::take_graphics_calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, hoststub::testing::GraphicsCall::SetTransform);
    EXPECT_EQ(calls[0].transform, moved);
    EXPECT_EQ(calls[1].kind, hoststub::testing::GraphicsCall::SetColor);
    EXPECT_EQ(calls[1].color, Point3(1, 0.5f, 0));
    EXPECT_EQ(calls[2].kind, hoststub::testing::GraphicsCall::Text);
    EXPECT_EQ(calls[2].position, IPoint3(20, 150, 0));
    EXPECT_EQ(calls[2].text, u"Node 'Box01':");
    EXPECT_TRUE(hoststub::testing::take_graphics_calls().empty());
}

TEST_F(ViewportTest, AViewWithoutGraphicsWindowGivesNull) {
    hoststub::testing::set_active_view_has_graphics_window(false);
    // The view itself still exists, but getGW yields null while the switch is off.
    EXPECT_EQ(GetCOREInterface()->GetActiveViewExp().getGW(), nullptr);
}

}  // namespace
