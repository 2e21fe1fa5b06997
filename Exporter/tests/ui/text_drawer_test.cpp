/*
 * Checks the node-information overlay: after TextDrawer::refresh, each redraw of the views writes
 * the selected nodes' names and user texts as screen text. redrawTexts drops the earlier graphics
 * calls, triggers one redraw and returns the texts drawn, checking along the way the two calls
 * that start every redraw. The tests cover where lines go and in which order, how user text is
 * split into lines, the node-info setting, the cases that draw nothing, and that drawing begins
 * only after the first refresh.
 */
#include "ui/text_drawer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "host/testing/calls.h"
#include "ui_fixture.h"

using hoststub::testing::GraphicsCall;

namespace {

// The defaulted == lets ElementsAre compare whole entries.
struct DrawnText {
    int x;
    int y;
    std::u16string text;
    bool operator==(const DrawnText&) const = default;
};

// gtest calls this to print an entry in a failure message, with the text turned into UTF-8.
void PrintTo(const DrawnText& d, std::ostream* os) {
    *os << "(" << d.x << ", " << d.y << ", \"" << wide_to_utf8(d.text.c_str()) << "\")";
}

// The texts of one redraw, after checking that each redraw starts with the identity transform and yellow.
std::vector<DrawnText> redrawTexts() {
    // Empties the record so that only this redraw's calls are read.
    hoststub::testing::take_graphics_calls();
    hoststub::redraw_views();
    std::vector<DrawnText> texts;
    const auto calls = hoststub::testing::take_graphics_calls();
    // When nothing was drawn the list comes back empty, without the setup checks.
    if (calls.empty())
        return texts;
    EXPECT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].kind, GraphicsCall::SetTransform);
    EXPECT_TRUE(calls[0].transform.IsIdentity());
    EXPECT_EQ(calls[1].kind, GraphicsCall::SetColor);
    EXPECT_EQ(calls[1].colorType, TEXT_COLOR);
    EXPECT_EQ(calls[1].color, Point3(1, 1, 0));
    // Every call after the first two must be text on the z = 0 plane.
    for (std::size_t i = 2; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].kind, GraphicsCall::Text);
        EXPECT_EQ(calls[i].position.z, 0);
        texts.push_back({calls[i].position.x, calls[i].position.y, calls[i].text});
    }
    return texts;
}

using TextDrawerTest = UiTest;

TEST_F(TextDrawerTest, SelectedNodesGiveHeaderAndIndentedLinesInSelectionOrder) {
    const auto nodes = showScene({{u"Box01", u"a = 1\nb = 2"}, {u"Empty", u""}, {u"Pipe", u"lod = 3"}});
    hoststub::set_selection({nodes[2], nodes[1], nodes[0]});
    TextDrawer::refresh();
    EXPECT_THAT(redrawTexts(), ::testing::ElementsAre(DrawnText{20, 150, u"Node 'Pipe':"},
                                                      DrawnText{70, 165, u"lod = 3"},
                                                      DrawnText{20, 180, u"Node 'Box01':"},
                                                      DrawnText{70, 195, u"a = 1"},
                                                      DrawnText{70, 210, u"b = 2"}));
    // The lines stay until the next refresh, which replaces them.
    EXPECT_EQ(redrawTexts().size(), 5u);
    // With Pipe out of the selection, Box01's header moves up to y 150.
    hoststub::set_selection({nodes[0], nodes[1]});
    TextDrawer::refresh();
    EXPECT_THAT(redrawTexts(), ::testing::ElementsAre(DrawnText{20, 150, u"Node 'Box01':"},
                                                      DrawnText{70, 165, u"a = 1"},
                                                      DrawnText{70, 180, u"b = 2"}));
}

TEST_F(TextDrawerTest, TextIsSplitAtLineFeedsAndDrawnWithoutLineBreakCharacters) {
    const struct {
        const char16_t* userText;
        std::vector<std::u16string> lines;
    } cases[] = {
        {u"a\n\nb", {u"a", u"", u"b"}},       // an empty line inside stays
        {u"a\nb\n", {u"a", u"b"}},            // a line break at the very end adds nothing
        {u"a\r\nb\r\n", {u"a", u"b"}},        // Windows line ends leave no carriage return
        {u"x\ry", {u"xy"}},                   // a lone carriage return is removed too
        {u"\n", {u""}},
    };
    for (const auto& c : cases) {
        // Each case builds a new scene holding the one node.
        const auto nodes = showScene({{u"Node", c.userText}});
        hoststub::set_selection({nodes[0]});
        TextDrawer::refresh();
        std::vector<std::u16string> drawn;
        for (const DrawnText& t : redrawTexts()) {
            EXPECT_EQ(t.text.find_first_of(u"\r\n"), std::u16string::npos);
            drawn.push_back(t.text);
        }
        ASSERT_FALSE(drawn.empty()) << wide_to_utf8(c.userText);
        // The first text is always the header, which is removed before the lines are compared.
        EXPECT_EQ(drawn.front(), u"Node 'Node':");
        drawn.erase(drawn.begin());
        EXPECT_EQ(drawn, c.lines) << wide_to_utf8(c.userText);
    }
}

TEST_F(TextDrawerTest, ShowNodeInfoOffLeavesOneEmptyLine) {
    const auto nodes = showScene({{u"Box01", u"a = 1"}});
    hoststub::set_selection({nodes[0]});
    UserSettings::instance().setShowNodeInfo(false);
    TextDrawer::refresh();
    // With the setting off, the selected node still gives one line, empty, in the header's place.
    EXPECT_THAT(redrawTexts(), ::testing::ElementsAre(DrawnText{20, 150, u""}));
}

TEST_F(TextDrawerTest, NothingIsDrawnWithoutSelectionOrGraphicsWindow) {
    hoststub::set_selection({});
    TextDrawer::refresh();
    EXPECT_TRUE(redrawTexts().empty());
    // Clears what is left over before the second half starts.
    hoststub::testing::take_graphics_calls();

    const auto nodes = showScene({{u"Box01", u"a = 1"}});
    hoststub::set_selection({nodes[0]});
    TextDrawer::refresh();
    // Even with a selection and a refresh, a view without a graphics window gets no call at all,
    // not even the transform or the color.
    hoststub::testing::set_active_view_has_graphics_window(false);
    hoststub::redraw_views();
    EXPECT_TRUE(hoststub::testing::take_graphics_calls().empty());
}

// The overlay is registered by its first refresh, once per process: this runs in a fresh process of its own.
TEST_F(TextDrawerTest, NothingIsDrawnBeforeTheFirstRefresh) {
    // The threadsafe style runs the body in a fresh run of the test program, so no earlier test's
    // refresh has registered the overlay yet.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expected: nothing drawn before the refresh, one registration for the two refreshes, then
    // four calls, namely the transform, the color, the header and the one line.
    EXPECT_EXIT(
        {
            const auto nodes = showScene({{u"Box01", u"a = 1"}});
            hoststub::set_selection({nodes[0]});
            hoststub::testing::record_calls(true);
            hoststub::redraw_views();
            const bool quietBefore = hoststub::testing::take_graphics_calls().empty();
            TextDrawer::refresh();
            TextDrawer::refresh();
            const auto registrations = std::count(hoststub::testing::calls().begin(),
                                                  hoststub::testing::calls().end(), "RegisterRedrawViewsCallback");
            hoststub::redraw_views();
            const std::size_t drawnAfter = hoststub::testing::take_graphics_calls().size();
            std::fprintf(stderr, "quiet before: %d, registrations: %d, calls after: %zu\n", quietBefore,
                         int(registrations), drawnAfter);
            // No exit handlers: the test program's Qt application is torn down by its parent.
            std::_Exit(quietBefore && registrations == 1 && drawnAfter == 4 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "quiet before: 1, registrations: 1, calls after: 4");
}

}  // namespace
