// The controller dialogs through scripted runs: the track view's modal dialog and the motion panel's page. Each
// shows the entries, edits the selected one and changes the controller, whose change message refills the list.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/custom_controls.h"
#include "host/testing/custom_controls.h"
#include "host/testing/panels.h"
#include "kivrel_dialog_templates.h"
#include "kivrel_fixture.h"
#include "win32/testing/dialogs.h"

namespace {

namespace dialogs = win32stub::testing;
using dialogs::DialogEvent;
using hoststub::testing::spin;

// What a dialog shows: the list's rows and selection, the name edit and the argument edit.
struct Shown {
    // The list's rows as shown, in the same marker format as SubAnimName.
    std::vector<std::u16string> rows;
    // -1 stands for no selected row.
    int selection = -1;
    std::u16string name;
    std::u16string argument;

    // The defaulted equality lets tests compare whole snapshots, and operator<< prints them when a
    // comparison fails.
    friend bool operator==(const Shown&, const Shown&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Shown& s) {
        out << "{";
        for (const auto& row : s.rows)
            out << "[" << hoststub::to_utf8(row) << "]";
        return out << " selection " << s.selection << ", name [" << hoststub::to_utf8(s.name) << "], argument ["
                   << hoststub::to_utf8(s.argument) << "]}";
    }
};

// Picks the list and the two edits out of a snapshot by control ID. Fields whose control is absent
// keep their defaults.
Shown shownBy(const dialogs::DialogRun& run) {
    Shown shown;
    for (const dialogs::ControlState& control : run.controls) {
        if (control.id == IDC_KIVREL_LIST) {
            shown.rows = control.items;
            shown.selection = control.selection;
        } else if (control.id == IDC_KIVREL_NAME_EDIT) {
            shown.name = control.text;
        } else if (control.id == IDC_KIVREL_ARGUMENT_EDIT) {
            shown.argument = control.text;
        }
    }
    return shown;
}

class KivrelDialogTest : public kivrel_test::KivrelTest {
protected:
    // Recorded dialog runs and queued scripts are reset on both sides, so nothing carries over
    // between tests.
    void SetUp() override {
        KivrelTest::SetUp();
        dialogs::reset_dialogs();
    }
    void TearDown() override {
        dialogs::reset_dialogs();
        KivrelTest::TearDown();
    }

    // A float controller with these (argument, name) entries and none active; the last argument is current.
    Kivrel* withEntries(std::vector<std::pair<int, std::u16string>> entries) {
        // Each append makes its entry active and its argument current, and setting the active
        // entry's argument makes that argument current in turn.
        Kivrel* c = make();
        for (const auto& [argument, name] : entries) {
            const int i = c->AppendNewController();
            c->SetEntryArgument(i, argument);
            c->SetEntryName(i, name);
        }
        // Clearing the active entry at the end keeps the last entry's argument current, which is
        // why its row shows brackets.
        c->SetActiveIndex(-1);
        return c;
    }

    // Opens the track view's dialog on `c`, plays the events and returns the run.
    static dialogs::DialogRun runTrackDialog(Kivrel* c, std::vector<DialogEvent> events) {
        // The script must be queued first, because EditTrackParams runs the modal dialog to its
        // end before it returns.
        dialogs::queue_dialog_script(std::move(events));
        c->EditTrackParams(0, nullptr, u"", nullptr, GetCOREInterface(), 0);
        const auto runs = dialogs::dialog_runs();
        // A missing run fails the test, but an empty run is returned so the caller's comparisons
        // still run.
        EXPECT_FALSE(runs.empty());
        return runs.empty() ? dialogs::DialogRun{} : runs.back();
    }
    // An event that notes what the dialog shows at that point.
    DialogEvent note() {
        // Takes a snapshot at this point in the script and appends it to seen_.
        return DialogEvent::inspect([this](HWND dialog) { seen_.push_back(shownBy(*dialogs::snapshot_dialog(dialog))); });
    }

    // Snapshots from note() events, in the order the script played them.
    std::vector<Shown> seen_;
};

TEST_F(KivrelDialogTest, TheTrackDialogListsTheEntriesAndShowsTheSelectedOne) {
    Kivrel* c = withEntries({{3, u"Open"}, {5, u"Close"}});
    // Entry 1 is active, so its row is marked "->" while nothing is selected yet.
    c->SetActiveIndex(1);

    const auto run = runTrackDialog(c, {note(), DialogEvent::select(IDC_KIVREL_LIST, 0), note(),
                                        DialogEvent::select(IDC_KIVREL_LIST, 1), DialogEvent::close()});
    EXPECT_EQ(run.result, 1);
    EXPECT_FALSE(run.forced_end);
    EXPECT_TRUE(run.problems.empty());
    // The modal dialog's title is the module's string 1.
    EXPECT_EQ(run.dialog.title, u"Kivrel Controller");
    const std::vector<std::u16string> rows{u"   3: Open", u"-><5>: Close"};
    // Before any selection, the list selects nothing, the name edit is empty and the argument edit
    // shows 0. Selecting row 0 fills both edits from that entry.
    EXPECT_EQ(seen_, (std::vector<Shown>{{rows, -1, u"", u"0"}, {rows, 0, u"Open", u"3"}}));
    EXPECT_EQ(shownBy(run), (Shown{rows, 1, u"Close", u"5"}));
}

TEST_F(KivrelDialogTest, AddAppendsAnActiveEntryAndSelectsIt) {
    Kivrel* c = withEntries({{3, u"Open"}});
    kivrelManager().SetCurrentArgument(3);
    const auto run = runTrackDialog(c, {DialogEvent::click(IDC_KIVREL_ADD), DialogEvent::close()});
    ASSERT_EQ(c->GetControllerCount(), 2);
    EXPECT_EQ(c->GetActiveIndex(), 1);
    // The appended entry's argument, 0, replaces 3 as current, so "Open" loses its brackets.
    EXPECT_EQ(kivrelManager().GetCurrentArgument(), 0);
    EXPECT_EQ(shownBy(run), (Shown{{u"   3: Open", u"-><0>: Event"}, 1, u"Event", u"0"}));
}

TEST_F(KivrelDialogTest, DeleteRemovesTheSelectedEntryAndSelectsTheRowNowThere) {
    Kivrel* c = withEntries({{1, u"A"}, {2, u"B"}, {3, u"C"}});
    const auto run = runTrackDialog(
        c, {DialogEvent::click(IDC_KIVREL_DELETE),  // no selection: nothing
            note(), DialogEvent::select(IDC_KIVREL_LIST, 2), DialogEvent::click(IDC_KIVREL_DELETE), note(),
            DialogEvent::select(IDC_KIVREL_LIST, 0), DialogEvent::click(IDC_KIVREL_DELETE), note(),
            DialogEvent::click(IDC_KIVREL_DELETE), DialogEvent::close()});
    // The first Delete, with no selection, did nothing, and it adds no snapshot.
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[0].rows.size(), 3u);
    // Deleting row 2 of three selects the row now last, 1. Deleting row 0 of two selects the row
    // that moved into 0.
    EXPECT_EQ(seen_[1], (Shown{{u"   1: A", u"   2: B"}, 1, u"B", u"2"}));
    EXPECT_EQ(seen_[2], (Shown{{u"   2: B"}, 0, u"B", u"2"}));
    // After the last row goes, the list selects nothing and the edits return to an empty name and
    // 0.
    EXPECT_EQ(shownBy(run), (Shown{{}, -1, u"", u"0"}));
    EXPECT_EQ(c->GetControllerCount(), 0);
}

TEST_F(KivrelDialogTest, ClearRemovesEveryEntryAndEmptiesTheEdits) {
    Kivrel* c = withEntries({{1, u"A"}, {2, u"B"}, {3, u"C"}});
    const auto run = runTrackDialog(c, {DialogEvent::select(IDC_KIVREL_LIST, 1),
                                        DialogEvent::click(IDC_KIVREL_CLEAR), DialogEvent::close()});
    // Clear removes every entry whatever the selection is.
    EXPECT_EQ(c->GetControllerCount(), 0);
    EXPECT_EQ(shownBy(run), (Shown{{}, -1, u"", u"0"}));
}

TEST_F(KivrelDialogTest, SetActiveAndDoubleClickActivateTheSelectedEntryAndClearActiveDropsIt) {
    Kivrel* c = withEntries({{4, u"A"}, {9, u"B"}});
    const auto run = runTrackDialog(
        c, {DialogEvent::click(IDC_KIVREL_SET_ACTIVE),  // no selection: nothing
            note(), DialogEvent::select(IDC_KIVREL_LIST, 1), DialogEvent::click(IDC_KIVREL_SET_ACTIVE), note(),
            DialogEvent::click(IDC_KIVREL_CLEAR_ACTIVE), note(), DialogEvent::double_click(IDC_KIVREL_LIST, 0),
            DialogEvent::close()});
    ASSERT_EQ(seen_.size(), 3u);
    // B's argument 9 is current from withEntries, hence its brackets before anything is active.
    EXPECT_EQ(seen_[0].rows, (std::vector<std::u16string>{u"   4: A", u"   <9>: B"}));
    EXPECT_EQ(seen_[1].rows, (std::vector<std::u16string>{u"   4: A", u"-><9>: B"}));
    EXPECT_EQ(seen_[1].selection, 1);
    // Clear Active drops the arrow from B, and 9 stays current and bracketed.
    EXPECT_EQ(seen_[2].rows, (std::vector<std::u16string>{u"   4: A", u"   <9>: B"}));
    // Double-clicking row 0 activates A and makes 4 current, so the brackets move from 9 to 4.
    EXPECT_EQ(shownBy(run).rows, (std::vector<std::u16string>{u"-><4>: A", u"   9: B"}));
    EXPECT_EQ(shownBy(run).selection, 0);
    EXPECT_EQ(c->GetActiveIndex(), 0);
    EXPECT_EQ(kivrelManager().GetCurrentArgument(), 4);
}

TEST_F(KivrelDialogTest, TypingANameRenamesTheSelectedEntryAtEveryKeystroke) {
    Kivrel* c = withEntries({{3, u"Open"}, {5, u"Close"}});
    const auto run = runTrackDialog(
        c, {DialogEvent::text(IDC_KIVREL_NAME_EDIT, u"X"),  // no selection: nothing
            DialogEvent::select(IDC_KIVREL_LIST, 1), DialogEvent::text(IDC_KIVREL_NAME_EDIT, u"S"), note(),
            DialogEvent::text(IDC_KIVREL_NAME_EDIT, u"Sh"), DialogEvent::close()});
    // The first text event, sent with no selection, renamed nothing; the note sees the rename made
    // by one keystroke.
    ASSERT_EQ(seen_.size(), 1u);
    EXPECT_EQ(seen_[0].rows, (std::vector<std::u16string>{u"   3: Open", u"   <5>: S"}));
    EXPECT_EQ(shownBy(run).rows, (std::vector<std::u16string>{u"   3: Open", u"   <5>: Sh"}));
    EXPECT_EQ(c->GetEntryName(0), u"Open");
    EXPECT_EQ(c->GetEntryName(1), u"Sh");
}

TEST_F(KivrelDialogTest, TheSpinnerSetsTheSelectedEntrysArgumentWithinItsRange) {
    Kivrel* c = withEntries({{3, u"A"}, {5, u"B"}});
    c->SetActiveIndex(1);
    moveTo(100);
    runTrackDialog(c, {spin(IDC_KIVREL_ARGUMENT_SPIN, 8),  // no selection: nothing
                       DialogEvent::select(IDC_KIVREL_LIST, 0), spin(IDC_KIVREL_ARGUMENT_SPIN, 1234567890),
                       DialogEvent::select(IDC_KIVREL_LIST, 1), spin(IDC_KIVREL_ARGUMENT_SPIN, 12),
                       DialogEvent::close()});
    // The spinner clamps to its upper limit, so 1234567890 is stored as 999999999.
    EXPECT_EQ(c->GetEntryArgument(0), 999999999);
    // The active entry's new argument becomes current; it was never used, so the time slider goes to 0.
    EXPECT_EQ(c->GetEntryArgument(1), 12);
    EXPECT_EQ(c->GetActiveIndex(), 1);
    EXPECT_EQ(kivrelManager().GetCurrentArgument(), 12);
    // The last spin ran with the active entry selected, and its never-used argument moved the time
    // slider from 100 to 0.
    EXPECT_EQ(now(), 0);
}

TEST_F(KivrelDialogTest, TheTrackDialogClosesWhenItsControllerLosesItsLastOtherDependent) {
    struct Case {
        int nodes;  // nodes whose visibility the controller drives; the first one is deleted
        bool closes;
    };
    // Each node makes the controller drive its visibility, and the open dialog holds one more
    // reference. With one node, deleting it leaves the dialog as the last dependent, and the
    // dialog ends by itself. With two nodes it stays open until the run is ended by force.
    for (const Case k : {Case{1, true}, Case{2, false}}) {
        SCOPED_TRACE(k.nodes);
        auto* c = new FloatKivrelControl(FALSE);
        std::vector<std::unique_ptr<INode>> nodes;
        for (int i = 0; i < k.nodes; ++i) {
            nodes.push_back(std::make_unique<INode>());
            nodes.back()->SetVisController(c);
        }
        // The current argument is set to 7, so the test can tell whether the manager was reset
        // when the controller went.
        kivrelManager().SetCurrentArgument(7);

        const auto run = runTrackDialog(c, {DialogEvent::inspect([&](HWND) { nodes.front().reset(); })});
        EXPECT_EQ(run.forced_end, !k.closes);
        if (k.closes) {
            EXPECT_EQ(run.result, 1);
            // The dialog held the last reference: the controller went with it, and the manager reset.
            EXPECT_EQ(kivrelManager().GetCurrentArgument(), -1);
        } else {
            EXPECT_EQ(nodes.back()->GetVisController(), c);
            EXPECT_EQ(kivrelManager().GetCurrentArgument(), 7);
        }
        // The remaining nodes are freed, and the dialogs reset, before the next case.
        nodes.clear();
        dialogs::reset_dialogs();
    }
}

TEST_F(KivrelDialogTest, WithoutItsModuleTheTrackDialogDoesNotRunAndKeepsNoReference) {
    Kivrel* c = withEntries({{3, u"Open"}});
    setKivrelModuleHandle(nullptr);
    c->EditTrackParams(0, nullptr, u"", nullptr, GetCOREInterface(), 0);
    EXPECT_TRUE(dialogs::dialog_runs().empty());
    // The owner stays the only dependent: when the template cannot load, no reference is taken.
    EXPECT_EQ(c->Dependents(), (std::vector<ReferenceMaker*>{&owner()}));
}

TEST_F(KivrelDialogTest, BothTemplatesHoldTheSameControls) {
    Kivrel* c = withEntries({});
    // The page run is recorded first and the modal run second, which fixes runs[0] and runs[1]
    // below.
    c->BeginEditParams(GetCOREInterface(), 0);
    c->EndEditParams(GetCOREInterface(), 0);
    runTrackDialog(c, {DialogEvent::close()});
    const auto runs = dialogs::dialog_runs();
    ASSERT_EQ(runs.size(), 2u);
    const dialogs::DialogTemplate& page = runs[0].dialog;
    const dialogs::DialogTemplate& modal = runs[1].dialog;
    // The page is 7 units taller than the modal dialog, yet every control has the same ID, text
    // and position in both.
    EXPECT_EQ(std::make_pair(modal.cx, modal.cy), std::make_pair(std::int16_t(108), std::int16_t(158)));
    EXPECT_EQ(std::make_pair(page.cx, page.cy), std::make_pair(std::int16_t(108), std::int16_t(165)));
    EXPECT_EQ(page.title, u"");
    EXPECT_EQ(modal.font, u"MS Sans Serif");
    ASSERT_EQ(page.items.size(), modal.items.size());
    for (std::size_t i = 0; i < page.items.size(); ++i) {
        EXPECT_EQ(page.items[i].id, modal.items[i].id);
        EXPECT_EQ(page.items[i].text, modal.items[i].text);
        EXPECT_EQ(page.items[i].x, modal.items[i].x);
        EXPECT_EQ(page.items[i].y, modal.items[i].y);
    }
}

TEST_F(KivrelDialogTest, TheMotionPanelPageEditsTheControllerWhileItIsEditedThere) {
    Kivrel* c = withEntries({{3, u"Open"}});
    c->BeginEditParams(GetCOREInterface(), 0);
    auto pages = hoststub::testing::rollup_pages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].title, u"Kivrel Float");
    EXPECT_EQ(pages[0].category, ROLLUP_CAT_STANDARD);
    const HWND page = pages[0].window;

    // An empty result means the page handled every event. The Add appends a new active entry, and
    // the text event renames it.
    EXPECT_TRUE(dialogs::play_dialog_events(page, {DialogEvent::select(IDC_KIVREL_LIST, 0),
                                                   DialogEvent::click(IDC_KIVREL_ADD),
                                                   DialogEvent::text(IDC_KIVREL_NAME_EDIT, u"Shut")})
                    .empty());
    // A change from elsewhere shows too.
    c->SetEntryName(0, u"Ajar");
    // Row 1 is the added entry, active and selected, with 0 current. The outside rename of entry 0
    // reached the list through the change message.
    EXPECT_EQ(shownBy(*dialogs::snapshot_dialog(page)), (Shown{{u"   3: Ajar", u"-><0>: Shut"}, 1, u"Shut", u"0"}));

    // Editing again replaces the page; ending removes it.
    c->BeginEditParams(GetCOREInterface(), 0);
    EXPECT_EQ(hoststub::testing::rollup_pages().size(), 1u);
    c->EndEditParams(GetCOREInterface(), 0);
    // EndEditParams removes the page the second BeginEditParams left.
    EXPECT_TRUE(hoststub::testing::rollup_pages().empty());
}

TEST_F(KivrelDialogTest, APageHoldingTheLastReferenceLetsTheControllerGoWhenEditingEnds) {
    auto* c = new FloatKivrelControl(FALSE);
    c->AppendNewController();
    c->BeginEditParams(GetCOREInterface(), 0);
    // Beginning twice still leaves one page.
    c->BeginEditParams(GetCOREInterface(), 0);
    ASSERT_EQ(hoststub::testing::rollup_pages().size(), 1u);
    // The append made 0 current.
    ASSERT_EQ(kivrelManager().GetCurrentArgument(), 0);
    c->EndEditParams(GetCOREInterface(), 0);
    EXPECT_TRUE(hoststub::testing::rollup_pages().empty());
    // The page held the only reference, so removing it destroyed the controller.
    EXPECT_EQ(kivrelManager().GetCurrentArgument(), -1);  // the last controller went
}

TEST_F(KivrelDialogTest, AControllerDestroyedWhileItsPageIsOpenTakesThePageWithIt) {
    // The page holds the only reference: letting go of it must not delete the controller a second time.
    auto* c = new FloatKivrelControl(FALSE);
    c->AppendNewController();
    c->BeginEditParams(GetCOREInterface(), 0);
    ASSERT_EQ(hoststub::testing::rollup_pages().size(), 1u);
    // Destroying the controller removes its page as well, and the manager resets once no
    // controller is left.
    c->DeleteThis();
    EXPECT_TRUE(hoststub::testing::rollup_pages().empty());
    EXPECT_EQ(kivrelManager().GetCurrentArgument(), -1);
}

}  // namespace
