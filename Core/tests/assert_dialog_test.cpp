/*
 * Tests the assertion dialog and message windows against the win32 stub. Each window's template is
 * parsed back from its bytes and checked. Scripted events (ticks, clicks, Escape, close, resize)
 * stand in for the user, while the stub records every run. SetUp and TearDown clear the stub's
 * records and scripts, and the fixture's bools are what makeAssertDialog's checkboxes write
 * through.
 */
#include <gtest/gtest.h>

#include <string>

#include "kx/custom_win_dialog_box.h"
#include "win32/message_box.h"
#include "win32/testing/dialogs.h"

using win32stub::testing::DialogEvent;
namespace dialogs = win32stub::testing;

namespace {

class AssertDialog : public ::testing::Test {
protected:
    void SetUp() override { dialogs::reset_dialogs(); }
    void TearDown() override { dialogs::reset_dialogs(); }

    // Several statics share the id 0xFFFFFFFF, so the optional text tells them apart; the first
    // match wins.
    const dialogs::DialogItemTemplate* item(const dialogs::DialogTemplate& t, DWORD id, const char16_t* text = nullptr) {
        for (const auto& i : t.items)
            if (i.id == id && (!text || i.text == text))
                return &i;
        return nullptr;
    }

    bool line = false, function = false, message = false, callstack = false;
};

}  // namespace

TEST_F(AssertDialog, HalfTheScreenCentredWithItsTemplate) {
    auto box = kx::makeAssertDialog(u"Assertion failed!", u"text", &line, &function, &message, &callstack);
    ASSERT_TRUE(box);
    auto t = dialogs::parse_dialog_template(box->template_bytes());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->title, u"Assertion failed!");
    EXPECT_EQ(t->style, WS_CAPTION | WS_THICKFRAME | DS_MODALFRAME | DS_SETFONT | WS_VISIBLE | DS_SETFOREGROUND);
    EXPECT_EQ(t->ex_style, WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE);
    // 1920x1080 pixels are 960x540 dialog units.
    EXPECT_EQ(t->x, 240);
    EXPECT_EQ(t->y, 135);
    EXPECT_EQ(t->cx, 480);
    EXPECT_EQ(t->cy, 270);
    EXPECT_EQ(t->point_size, 9);
    EXPECT_EQ(t->weight, 400);
    EXPECT_EQ(t->font, u"Segoe UI");
    // Nine controls in the bottom row, followed by the edit box that holds the text.
    ASSERT_EQ(t->items.size(), 10u);

    struct Expected {
        DWORD id;
        const char16_t* text;
        short x, y, cx, cy;
        DWORD style;
    } table[] = {
        {IDABORT, u"&Abort", 31, 249, 75, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON},
        {IDRETRY, u"&Retry (Debug break)", 100, 249, 75, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
        {IDIGNORE, u"&Ignore", 168, 249, 75, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
        {0xFFFFFFFF, u"with same", 243, 249, 30, 30, WS_CHILD | WS_VISIBLE | SS_CENTER},
        {1001, u"&Line and file", 273, 248, 50, 8, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
        {1002, u"&Function", 273, 256, 50, 8, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
        {1003, u"&Message", 323, 248, 50, 8, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
        {1004, u"&Callstack", 323, 256, 50, 8, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX},
        {IDHELP, u"&Help", 374, 249, 75, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
        {0xFFFFFFFF, u"text", 7, 7, 466, 235,
         WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_GROUP | WS_TABSTOP | ES_MULTILINE | ES_AUTOVSCROLL |
             ES_READONLY},
    };
    // Items are found by id and text, so their order in the template is not checked.
    for (const auto& e : table) {
        const auto* i = item(*t, e.id, e.text);
        ASSERT_TRUE(i) << e.id;
        EXPECT_EQ(i->x, e.x) << e.id;
        EXPECT_EQ(i->y, e.y) << e.id;
        EXPECT_EQ(i->cx, e.cx) << e.id;
        EXPECT_EQ(i->cy, e.cy) << e.id;
        EXPECT_EQ(i->style, e.style) << e.id;
    }
}

TEST_F(AssertDialog, MessageAndCallstackBoxesEachNeedTheirOwnBool) {
    // The line and function boxes are always made; the message and callstack boxes appear only
    // when their bool pointer is not null.
    for (auto [with_message, with_callstack] : {std::pair{false, false}, {true, false}, {false, true}}) {
        auto box = kx::makeAssertDialog(u"A", u"t", &line, &function, with_message ? &message : nullptr,
                                        with_callstack ? &callstack : nullptr);
        auto t = dialogs::parse_dialog_template(box->template_bytes());
        EXPECT_TRUE(item(*t, 1001));
        EXPECT_TRUE(item(*t, 1002));
        EXPECT_EQ(item(*t, 1003) != nullptr, with_message);
        EXPECT_EQ(item(*t, 1004) != nullptr, with_callstack);
    }
}

TEST_F(AssertDialog, ButtonsEndItAndTickedBoxesReachTheirBools) {
    callstack = true;  // starts ticked
    auto box = kx::makeAssertDialog(u"A", u"t", &line, &function, &message, &callstack);
    // Ticking 1002 sets function, clicking 1004 unticks callstack, and Ignore ends the run.
    dialogs::queue_dialog_script({DialogEvent::tick(1002), DialogEvent::click(1004), DialogEvent::click(IDIGNORE)});
    EXPECT_EQ(box->run(), IDIGNORE);
    EXPECT_FALSE(line);
    EXPECT_TRUE(function);
    EXPECT_FALSE(message);
    EXPECT_FALSE(callstack);
    // Opening sounds the error beep exactly once.
    EXPECT_EQ(dialogs::message_beeps(), std::vector<UINT>{MB_ICONERROR});
    EXPECT_EQ(dialogs::cursor_count(), 0);  // shown on opening, hidden again on ending
}

TEST_F(AssertDialog, EscapeAndCloseDoNothingButTheHelpWindowCloses) {
    auto box = kx::makeAssertDialog(u"A", u"t", &line, &function, nullptr, nullptr);
    dialogs::queue_dialog_script({DialogEvent::escape(), DialogEvent::close(), DialogEvent::click(IDHELP),
                                  DialogEvent::click(IDRETRY)});
    // The second script is used by the next window the stub runs, which is the help window that
    // the Help click opens.
    dialogs::queue_dialog_script({DialogEvent::close()});  // the help window
    // Escape and close leave the window open, so it is Retry that ends it.
    EXPECT_EQ(box->run(), IDRETRY);
    auto runs = dialogs::dialog_runs();
    // The hidden screen probes of both windows, then the help window, which ends first, then the assertion window.
    ASSERT_EQ(runs.size(), 4u);
    const auto& help = runs[2];
    EXPECT_EQ(help.dialog.title, u"Assertion window help");
    // Closing the help window ends it with IDCANCEL.
    EXPECT_EQ(help.result, IDCANCEL);
    EXPECT_TRUE(help.dialog.style & WS_SYSMENU);
    const auto* ok = item(help.dialog, IDOK);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text, u"&Ok");
    EXPECT_EQ(ok->cx, 50);
    EXPECT_EQ(ok->style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    // Only the size of the long help text is checked.
    EXPECT_GT(item(help.dialog, 0xFFFFFFFF)->text.size(), 1000u);
    EXPECT_EQ(runs[3].dialog.title, u"A");
    EXPECT_FALSE(runs[3].forced_end);
}

TEST_F(AssertDialog, UnscriptedItAnswersIgnore) {
    auto box = kx::makeAssertDialog(u"A", u"t", &line, &function, nullptr, nullptr);
    EXPECT_EQ(box->run(), IDIGNORE);
}

TEST_F(AssertDialog, ResizingScalesEveryControl) {
    auto box = kx::makeAssertDialog(u"A", u"t", &line, &function, &message, &callstack);
    // The window is resized to 480x270 pixels before Abort ends it.
    dialogs::queue_dialog_script({DialogEvent::resize(480, 270), DialogEvent::click(IDABORT)});
    EXPECT_EQ(box->run(), IDABORT);
    auto run = dialogs::dialog_runs().back();
    // Opened at 960x540 pixels: everything halves.
    for (const auto& control : run.controls) {
        if (control.id == IDABORT) {
            // The pixel edges equal Abort's template figures: right 31 + 75 = 106 and bottom 249 +
            // 14 = 263.
            EXPECT_EQ(control.rect.left, 31);
            EXPECT_EQ(control.rect.top, 249);
            EXPECT_EQ(control.rect.right, 106);
            EXPECT_EQ(control.rect.bottom, 263);
        }
        if (control.class_name == u"Edit") {
            EXPECT_EQ(control.rect.left, 7);
            EXPECT_EQ(control.rect.right, 473);
        }
    }
}

TEST_F(AssertDialog, BareLineFeedsBecomeSeparateLines) {
    // A carriage return is added only before a bare line feed; an existing CR LF is kept as it is.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"A\nB", u"A\r\nB"}, {u"A\n\nB", u"A\r\n\r\nB"}, {u"A\r\nB", u"A\r\nB"}, {u"\nA", u"\r\nA"}, {u"AB", u"AB"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(kx::with_crlf(in), out);
    auto box = kx::makeAssertDialog(u"A", u"x\ny", &line, &function, nullptr, nullptr);
    auto t = dialogs::parse_dialog_template(box->template_bytes());
    // The dialog's text goes through the same conversion and ends up in the last item, the edit
    // box.
    EXPECT_EQ(t->items.back().text, u"x\r\ny");
}

// A dialog unit 2 pixels wide and 4 high: 1920x1080 pixels are 960x270 units.
TEST_F(AssertDialog, ScreenIsMeasuredAcrossAndDownWithTheirOwnFactors) {
    dialogs::set_dialog_unit_pixels(2, 4);
    auto screen = kx::screen_in_dialog_units();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->width, 960);
    EXPECT_EQ(screen->height, 270);
    // Centred half: 480 wide and 135 high, with x = (960 - 480) / 2 = 240 and y = (270 - 135) / 2
    // = 67.5, whose half is dropped to give 67.
    auto rect = kx::centred_rect(0.5, 0.5);
    EXPECT_EQ(rect.x, 240);
    EXPECT_EQ(rect.y, 67);
    EXPECT_EQ(rect.width, 480);
    EXPECT_EQ(rect.height, 135);
}

TEST_F(AssertDialog, NoScreenNoDialog) {
    // Without a screen no dialog is made, and the centred rect has zero width and position.
    dialogs::set_screen_available(false);
    EXPECT_FALSE(kx::makeAssertDialog(u"A", u"t", &line, &function, nullptr, nullptr));
    auto rect = kx::centred_rect(0.5, 0.5);
    EXPECT_EQ(rect.width, 0);
    EXPECT_EQ(rect.x, 0);
}

TEST_F(AssertDialog, MessageWindowRowAndFooter) {
    kx::vector<kx::MessageButton> buttons;
    buttons.push_back({u"&Ok", IDOK, true, 50, {}, true});
    buttons.push_back({u"&No", IDNO, false, 40, [] { return false; }, true});
    auto box = kx::make_message_window(u"M", 0.5, 0.5, u"body", buttons, u"foot");
    auto t = dialogs::parse_dialog_template(box->template_bytes());
    ASSERT_EQ(t->items.size(), 4u);
    EXPECT_EQ(t->items[0].x, 160 - 25);  // centred at W/3
    // The second button is centred at 2W/3 = 320, with half of its 40-unit width to the left.
    EXPECT_EQ(t->items[1].x, 320 - 20);
    // The body's height is the window's 270 units less 56.
    EXPECT_EQ(t->items[2].cy, 270 - 35 - 21);
    EXPECT_EQ(t->items[3].y, 270 - 42);
    EXPECT_EQ(t->items[3].text, u"foot");
    dialogs::queue_dialog_script({DialogEvent::click(IDNO), DialogEvent::escape()});
    EXPECT_EQ(box->run(), IDCANCEL);  // the handler kept it open; Escape is allowed here
}
