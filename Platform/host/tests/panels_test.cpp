/*
 * Tests rollup pages and the custom edit and spinner controls inside them. A dialog template is
 * registered under a module handle taken from module_anchor's address, and AddRollupPage shows it.
 * panel_procedure writes each message it gets into seen, which the fixture points at its messages,
 * so tests compare the order of init, spinner, Enter and destroy events. Events are played through
 * the dialog test helpers, which return a text for each event they cannot deliver. The fixture
 * deletes pages left open and resets the host and dialogs after each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"
#include "host/plugin_manager.h"
#include "host/testing/calls.h"
#include "host/testing/custom_controls.h"
#include "host/testing/panels.h"
#include "host/testing/reset.h"
#include "win32.h"
#include "win32/testing/dialogs.h"

using win32stub::testing::DialogEvent;
namespace dialogs = win32stub::testing;
namespace host_testing = hoststub::testing;

namespace {

// Used only for its address, which gives a handle no other module has.
int module_anchor;
HINSTANCE const module = reinterpret_cast<HINSTANCE>(&module_anchor);
// id_panel + 1 is left unregistered, to show a failing AddRollupPage.
constexpr WORD id_panel = 102;
constexpr int id_argument = 1007, id_spinner = 1008, id_name = 1009, id_plain = 1010;

// The argument row of a controller dialog: an edit with its spinner, and a name edit.
std::vector<std::uint8_t> panel_template() {
    // Sized in dialog units, 108 wide and 165 high, which the pages below show as 216 and 330
    // pixels. The argument edit and spinner are linked at WM_INITDIALOG; the name edit has no
    // spinner, and the plain edit is no custom edit.
    return win32stub::DialogTemplateBuilder(u"", WS_CHILD, 0, 0, 108, 165)
        .font(8, u"MS Sans Serif")
        .control(id_argument, CUSTEDITWINDOWCLASS, u"", 0, 58, 129, 35, 10)
        .control(id_spinner, SPINNERWINDOWCLASS, u"", 0, 94, 129, 7, 10)
        .control(id_name, CUSTEDITWINDOWCLASS, u"", 0, 30, 141, 71, 10)
        .control(id_plain, DIALOG_CLASS_EDIT, u"", 0, 30, 150, 71, 10)
        .bytes();
}

// Points at the running fixture's messages and is null outside one.
std::vector<std::string>* seen = nullptr;
ISpinnerControl* spinner = nullptr;  // of the page made last; each page keeps its own in its user data

INT_PTR panel_procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // Links the spinner to the argument edit with limits 0 to 999999999 and a start value of
        // 0.
        spinner = SetupIntSpinner(dialog, id_spinner, id_argument, 0, 999999999, 0);
        // Kept in the page's user data so WM_DESTROY releases this page's spinner, not whichever
        // page last set the global.
        SetWindowLongPtrW(dialog, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(spinner));
        // lParam is the value given to AddRollupPage, so add_page(77) records "init 77".
        seen->push_back("init " + std::to_string(lParam));
        return TRUE;
    case CC_SPINNER_CHANGE:
        // Records the control id, the high word of wParam, and the value read through the
        // interface passed in lParam.
        seen->push_back("spinner " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)) + " " +
                        std::to_string(reinterpret_cast<ISpinnerControl*>(lParam)->GetIVal()));
        return TRUE;
    case WM_CUSTEDIT_ENTER:
        // wParam is the edit's id and lParam its window. A trailing ? marks a window that does not
        // match the id.
        seen->push_back("enter " + std::to_string(wParam) +
                        (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, static_cast<int>(wParam)) ? "" : " ?"));
        return TRUE;
    case WM_DESTROY:
        ReleaseISpinner(reinterpret_cast<ISpinnerControl*>(GetWindowLongPtrW(dialog, GWLP_USERDATA)));
        seen->push_back("destroy");
        return TRUE;
    default:
        return FALSE;
    }
}

class Panels : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs::reset_dialogs();
        seen = &messages;
        ASSERT_TRUE(win32stub::register_dialog_resource(module, id_panel, panel_template()));
    }
    void TearDown() override {
        // Pages a test left open are deleted here, so their destroy messages arrive while seen is
        // still set.
        for (const auto& page : host_testing::rollup_pages())
            GetCOREInterface()->DeleteRollupPage(page.window);
        seen = nullptr;
        win32stub::forget_module_resources(module);
        host_testing::reset_host();
        dialogs::reset_dialogs();
    }
    // param arrives as the WM_INITDIALOG lParam.
    HWND add_page(LPARAM param = 0) {
        return GetCOREInterface()->AddRollupPage(module, MAKEINTRESOURCEW(id_panel), panel_procedure, u"Kivrel Float",
                                                 param);
    }
    std::u16string text_of(HWND page, int id) {
        // Reads at most 63 characters plus the terminator.
        WCHAR text[64];
        GetDlgItemTextW(page, id, text, 64);
        return text;
    }

    std::vector<std::string> messages;
};

}  // namespace

TEST_F(Panels, RollupPagesStayOpenUntilDeleted) {
    HWND page = add_page(77);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"init 77"});
    // Pages are children of the main host window.
    EXPECT_EQ(GetParent(page), GetCOREInterface()->GetMAXHWnd());
    auto pages = host_testing::rollup_pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].title, u"Kivrel Float");
    EXPECT_EQ(pages[0].category, ROLLUP_CAT_STANDARD);
    EXPECT_FALSE(pages[0].materialEditor);
    RECT client;
    ASSERT_TRUE(GetClientRect(page, &client));
    // 108 dialog units come out as 216 pixels.
    EXPECT_EQ(client.right, 216);  // the template's width

    // Material editor pages added later take this width, 864. Their height is the template's 165
    // units, 330 pixels.
    host_testing::set_rollup_width(864);
    IMtlParams editor;
    HWND wide = editor.AddRollupPage(module, MAKEINTRESOURCEW(id_panel), panel_procedure, u"Material Attributes");
    ASSERT_TRUE(GetClientRect(wide, &client));
    EXPECT_EQ(client.right, 864);
    EXPECT_EQ(client.bottom, 330);
    EXPECT_TRUE(host_testing::rollup_pages().at(1).materialEditor);

    // Deleting a window that is no page of the panels does nothing.
    GetCOREInterface()->DeleteRollupPage(GetDlgItem(wide, id_name));
    EXPECT_TRUE(IsWindow(wide));
    editor.DeleteRollupPage(wide);
    GetCOREInterface()->DeleteRollupPage(page);
    // A second delete of a page already gone does nothing, so only one destroy is recorded for it.
    GetCOREInterface()->DeleteRollupPage(page);
    EXPECT_FALSE(IsWindow(page));
    EXPECT_TRUE(host_testing::rollup_pages().empty());
    // "init 0" comes from the editor page, which passes no param.
    EXPECT_EQ(messages, (std::vector<std::string>{"init 77", "init 0", "destroy", "destroy"}));
    // One dialog run for each page created.
    EXPECT_EQ(dialogs::dialog_runs().size(), 2u);

    EXPECT_EQ(GetCOREInterface()->AddRollupPage(module, MAKEINTRESOURCEW(id_panel + 1), panel_procedure, u"x"),
              nullptr);
    EXPECT_TRUE(host_testing::rollup_pages().empty());
}

TEST_F(Panels, SpinnerNotifiesUserChangesOnlyAndShowsItsValue) {
    HWND page = add_page();
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(text_of(page, id_argument), u"0");
    spinner->SetValue(12, FALSE);  // as the dialog shows a selected entry: no notification
    EXPECT_EQ(text_of(page, id_argument), u"12");
    // -5 is clamped to the lower limit, 0.
    spinner->SetValue(-5, FALSE);  // below the limits
    EXPECT_EQ(spinner->GetIVal(), 0);

    // Each spin is a user change and is notified. 1000000000 is clamped to 999999999, and id 1009
    // names an edit, so that event is refused with a problem text.
    auto problems = dialogs::play_dialog_events(page, {host_testing::spin(id_spinner, 42),
                                                       host_testing::spin(id_spinner, 1000000000),
                                                       host_testing::spin(id_name, 1)});
    EXPECT_EQ(problems, std::vector<std::string>{"no spinner with id 1009"});
    EXPECT_EQ(spinner->GetIVal(), 999999999);
    // TRUE notifies as a user change does, and both the edit and the spinner show 7.
    spinner->SetValue(7, TRUE);
    auto now = dialogs::snapshot_dialog(page);
    ASSERT_TRUE(now);
    EXPECT_EQ(now->controls[0].text, u"7");  // the linked edit
    EXPECT_EQ(now->controls[1].text, u"7");  // the spinner itself
    EXPECT_EQ(messages, (std::vector<std::string>{"init 0", "spinner 1008 0 42", "spinner 1008 0 999999999",
                                                  "spinner 1008 0 7"}));

    // SetLimits clamps by default, so 7 becomes 5.
    spinner->SetLimits(0, 5);  // clamps the current value at once
    EXPECT_EQ(spinner->GetIVal(), 5);
    // With FALSE the limits change, but 5, below the new 10, is kept.
    spinner->SetLimits(10, 20, FALSE);
    EXPECT_EQ(spinner->GetIVal(), 5);
}

TEST_F(Panels, EnterInACustomEditFeedsItsSpinner) {
    HWND page = add_page();
    // Typed text is trimmed of spaces and clamped to the limits, and it is ignored when it is not
    // a whole number: "-4" gives 0 and "99999999999" gives 999999999.
    const struct Case {
        std::u16string typed;
        int value;
    } cases[] = {{u"250", 250}, {u" 31 ", 31}, {u"-4", 0}, {u"12abc", 0}, {u"", 0}, {u"99999999999", 999999999}};
    for (const auto& c : cases) {
        // Reset without notifying, so each case starts from 0 with no messages.
        spinner->SetValue(0, FALSE);
        messages.clear();
        EXPECT_TRUE(dialogs::play_dialog_events(page, {DialogEvent::text(id_argument, c.typed),
                                                       host_testing::enter(id_argument)})
                        .empty());
        EXPECT_EQ(spinner->GetIVal(), c.value) << std::string(c.typed.begin(), c.typed.end());
        // Text that is no number changes nothing; the edit still reports Enter.
        const bool number = c.typed != u"12abc" && !c.typed.empty();
        EXPECT_EQ(messages.back(), "enter 1007");
        // A number notifies the spinner before Enter, even "-4", which clamps to the value already
        // held. Other text adds only the Enter.
        EXPECT_EQ(messages.size(), number ? 2u : 1u) << std::string(c.typed.begin(), c.typed.end());
    }
    messages.clear();
    // The name edit has no spinner, so only its Enter is recorded. The plain edit is no custom
    // edit and yields a problem.
    EXPECT_EQ(dialogs::play_dialog_events(page, {host_testing::enter(id_name), host_testing::enter(id_plain)}),
              std::vector<std::string>{"no custom edit with id 1010"});
    EXPECT_EQ(messages, std::vector<std::string>{"enter 1009"});
}

TEST_F(Panels, CustomEditTextAndStaleInterfaces) {
    HWND page = add_page();
    ICustEdit* name = GetICustEdit(GetDlgItem(page, id_name));
    ASSERT_NE(name, nullptr);
    // The plain edit has no custom edit interface, and the name edit has no spinner interface.
    EXPECT_EQ(GetICustEdit(GetDlgItem(page, id_plain)), nullptr);
    EXPECT_EQ(GetISpinner(GetDlgItem(page, id_name)), nullptr);

    const std::u16string longText(3000, u'u');
    name->SetText(longText.c_str());
    EXPECT_EQ(name->GetTextLength(), 3000);
    MSTR whole;
    name->GetText(whole);
    EXPECT_EQ(whole, longText);  // never cut to a buffer's size
    MCHAR cut[256];
    // A 256-character buffer takes 255 characters and the terminator.
    name->GetText(cut, 256);
    EXPECT_EQ(MSTR(cut), longText.substr(0, 255));

    ISpinnerControl* again = GetISpinner(GetDlgItem(page, id_spinner));
    again->SetValue(3, FALSE);
    EXPECT_EQ(spinner->GetIVal(), 3);  // two interfaces over one control share its value

    // After the page is gone, the interfaces still held read empty text and 0. Setting through
    // them changes nothing, and SetValue(4, TRUE) notifies nothing.
    GetCOREInterface()->DeleteRollupPage(page);
    name->SetText(u"gone");
    name->GetText(whole);
    EXPECT_TRUE(whole.empty());
    EXPECT_EQ(again->GetIVal(), 0);
    again->SetValue(4, TRUE);
    // Released only after deletion. The messages show no spinner change from the stale SetValue.
    ReleaseICustEdit(name);
    ReleaseISpinner(again);
    EXPECT_EQ(messages, (std::vector<std::string>{"init 0", "destroy"}));
}

TEST_F(Panels, TrackViewPicksAreScriptedAndFiltered) {
    struct Target : ReferenceTarget {
        explicit Target(SClass_ID sid) : sid_(sid) {}
        SClass_ID SuperClassID() override { return sid_; }
        SClass_ID sid_;
    };
    struct MaterialsOnly : TrackViewFilter {
        // Accepts only targets whose super class is 0xC00, so node is dropped.
        BOOL proc(Animatable* anim, Animatable*, int) override { return anim->SuperClassID() == 0xC00; }
    } filter;
    Target material(0xC00), node(1), other(0xC00);

    // Queued answers are used in order, one per TrackViewPickMultiDlg call, and nullopt answers as
    // a cancel.
    host_testing::queue_track_view_picks(std::vector<ReferenceTarget*>{&material, &node, &other});
    host_testing::queue_track_view_picks(std::nullopt);
    std::vector<TrackViewPick> picks{{&node, nullptr, 0}};
    Interface* ip = GetCOREInterface();
    // The picks replace what was in the list, node included, and the filter drops node, so two
    // remain.
    EXPECT_TRUE(ip->TrackViewPickMultiDlg(ip->GetMAXHWnd(), &picks, &filter));
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[0].anim, &material);
    EXPECT_EQ(picks[1].anim, &other);
    EXPECT_FALSE(ip->TrackViewPickMultiDlg(ip->GetMAXHWnd(), &picks, &filter));  // cancelled
    EXPECT_TRUE(picks.empty());
    picks.push_back({&node, nullptr, 0});
    // With nothing queued, the call fails and clears the list as a cancel does.
    EXPECT_FALSE(ip->TrackViewPickMultiDlg(ip->GetMAXHWnd(), &picks, &filter));  // nothing scripted
    EXPECT_TRUE(picks.empty());
}

TEST(GlobalUtilities, StartKeepsWhatAsksToStayAndStopsItBeforeUnloading) {
    host_testing::record_calls(true);
    {
        // A manager of its own in a block, so its destructor runs before the host and dialogs are
        // reset.
        hoststub::PluginManager plugins;
        plugins.load(KX_UTILITY_PLUGIN);
        auto noted = [] {
            // Keeps only calls that begin with "utility: " and drops that 9-character prefix.
            std::vector<std::string> out;
            for (const auto& call : host_testing::calls())
                if (call.rfind("utility: ", 0) == 0)
                    out.push_back(call.substr(9));
            return out;
        };
        EXPECT_TRUE(noted().empty());  // loading starts nothing
        plugins.start_global_utilities();
        // The second start adds nothing, so each utility is started once.
        plugins.start_global_utilities();
        // quitter is deleted right after its Start, while keeper stays and opens its page.
        EXPECT_EQ(noted(), (std::vector<std::string>{"keeper Start Keeper page", "quitter Start",
                                                     "quitter DeleteThis"}));
        // The page came from the module's own resources, found under the handle its DllMain was given.
        auto pages = host_testing::rollup_pages();
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].title, u"Keeper page");
        auto page = dialogs::snapshot_dialog(pages[0].window);
        ASSERT_TRUE(page);
        EXPECT_EQ(page->controls.at(0).text, u"Make Cool");

        // Unloading stops keeper before deleting it, and its page goes with it.
        plugins.unload_all();
        EXPECT_EQ(noted(), (std::vector<std::string>{"keeper Start Keeper page", "quitter Start",
                                                     "quitter DeleteThis", "keeper Stop", "keeper DeleteThis"}));
        EXPECT_TRUE(host_testing::rollup_pages().empty());
    }
    host_testing::reset_host();
    dialogs::reset_dialogs();
}
