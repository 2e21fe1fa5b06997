#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32.h"
#include "win32/testing/dialogs.h"

using win32stub::DialogTemplateBuilder;
using win32stub::testing::DialogEvent;
namespace testing_api = win32stub::testing;

namespace {

int module_anchor;
HINSTANCE const module = reinterpret_cast<HINSTANCE>(&module_anchor);

constexpr WORD id_page = 30;
constexpr int id_list = 1006, id_quiet_list = 1007, id_combo = 1075, id_button = 1000, id_edit = 1010;

std::vector<std::uint8_t> page_template() {
    return DialogTemplateBuilder(u"Page", 0, 0, 0, 120, 100)
        .control(id_list, DIALOG_CLASS_LISTBOX, u"", LBS_NOTIFY | WS_VSCROLL | WS_BORDER, 7, 7, 94, 40)
        .control(id_quiet_list, DIALOG_CLASS_LISTBOX, u"", WS_BORDER, 7, 50, 94, 20)
        .control(id_combo, DIALOG_CLASS_COMBOBOX, u"", CBS_DROPDOWNLIST, 7, 72, 94, 60)
        .control(id_button, DIALOG_CLASS_BUTTON, u"Make Cool", WS_DISABLED, 7, 86, 50, 13)
        .control(id_edit, DIALOG_CLASS_EDIT, u"", 0, 60, 86, 50, 13)
        .control(IDCANCEL, DIALOG_CLASS_BUTTON, u"Cancel", 0, 0, 0, 1, 1)
        .bytes();
}

std::vector<std::string>* seen = nullptr;

void fill(HWND dialog, int id, UINT add, std::initializer_list<const char16_t*> rows) {
    for (const char16_t* row : rows)
        SendDlgItemMessageW(dialog, id, add, 0, reinterpret_cast<LPARAM>(row));
}

// Records commands and closes; posts WM_CLOSE to itself on the button; fills its boxes on initialisation.
INT_PTR page_procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        seen->push_back("init");
        fill(dialog, id_list, LB_ADDSTRING, {u"Event", u"Walk", u"Run"});
        fill(dialog, id_quiet_list, LB_ADDSTRING, {u"a", u"b"});
        fill(dialog, id_combo, CB_ADDSTRING, {u"default", u"Glass", u"glass"});
        return TRUE;
    case WM_COMMAND:
        seen->push_back("command " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)));
        if (LOWORD(wParam) == id_button) {
            PostMessageW(dialog, WM_CLOSE, 0, 0);
            seen->push_back("posted");
        }
        if (LOWORD(wParam) == IDCANCEL)
            EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_CLOSE:
        seen->push_back("close");
        return FALSE;
    case WM_DESTROY:
        seen->push_back("destroy");
        return TRUE;
    case WM_NCDESTROY:
        seen->push_back("ncdestroy");
        return TRUE;
    default:
        return FALSE;
    }
}

class DialogControls : public ::testing::Test {
protected:
    void SetUp() override {
        testing_api::reset_dialogs();
        seen = &messages;
        ASSERT_TRUE(win32stub::register_dialog_resource(module, id_page, page_template()));
    }
    void TearDown() override {
        seen = nullptr;
        win32stub::forget_module_resources(module);
        testing_api::reset_dialogs();
    }
    INT_PTR run_modal() { return DialogBoxParamW(module, MAKEINTRESOURCEW(id_page), nullptr, page_procedure, 0); }

    std::vector<std::string> messages;
};

}  // namespace

TEST_F(DialogControls, ListAndComboMessages) {
    testing_api::queue_dialog_script({DialogEvent::inspect([](HWND dialog) {
        HWND list = GetDlgItem(dialog, id_list);
        HWND combo = GetDlgItem(dialog, id_combo);
        struct Case {
            HWND box;
            UINT message;
            WPARAM wParam;
            LRESULT result;
        } cases[] = {
            {list, LB_GETCOUNT, 0, 3},
            {list, LB_GETCURSEL, 0, LB_ERR},
            {list, LB_SETCURSEL, 2, 2},
            {list, LB_GETCURSEL, 0, 2},
            {list, LB_SETCURSEL, 3, LB_ERR},  // out of range clears the selection
            {list, LB_GETCURSEL, 0, LB_ERR},
            {list, LB_SETCURSEL, 1, 1},
            {list, LB_SETCURSEL, static_cast<WPARAM>(-1), LB_ERR},
            {list, LB_GETCURSEL, 0, LB_ERR},
            {list, LB_GETTEXTLEN, 1, 4},
            {list, LB_GETTEXTLEN, 3, LB_ERR},
            {list, CB_GETCOUNT, 0, 0},  // a combo box's message means nothing to a list box
            {combo, CB_GETCOUNT, 0, 3},
            {combo, CB_SETCURSEL, 1, 1},
            {combo, CB_GETCURSEL, 0, 1},
            {combo, LB_GETCOUNT, 0, 0},
        };
        for (const auto& c : cases)
            EXPECT_EQ(SendMessageW(c.box, c.message, c.wParam, 0), c.result) << std::hex << c.message << " " << c.wParam;

        char16_t text[16] = u"##############";
        EXPECT_EQ(SendMessageW(list, LB_GETTEXT, 2, reinterpret_cast<LPARAM>(text)), 3);
        EXPECT_EQ(std::u16string(text), u"Run");
        EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(text)), 5);
        EXPECT_EQ(std::u16string(text), u"Glass");
        EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 9, reinterpret_cast<LPARAM>(text)), CB_ERR);
        // A drop-down list shows its selection as its text.
        EXPECT_EQ(GetWindowTextW(combo, text, 16), 5);
        EXPECT_EQ(std::u16string(text), u"Glass");

        // Case-blind, after the start row and wrapping, as the combo box searches.
        auto find = [combo](WPARAM start, const char16_t* name) {
            return SendMessageW(combo, CB_FINDSTRINGEXACT, start, reinterpret_cast<LPARAM>(name));
        };
        EXPECT_EQ(find(static_cast<WPARAM>(-1), u"GLASS"), 1);
        EXPECT_EQ(find(1, u"glass"), 2);
        EXPECT_EQ(find(2, u"glass"), 1);
        EXPECT_EQ(find(static_cast<WPARAM>(-1), u"Glas"), CB_ERR);
        EXPECT_EQ(find(static_cast<WPARAM>(-1), u"Glasses"), CB_ERR);

        SendMessageW(combo, CB_RESETCONTENT, 0, 0);
        EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
        EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
        EXPECT_EQ(GetWindowTextLengthW(combo), 0);
        EXPECT_EQ(SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Jump")), 3);
    })});
    EXPECT_EQ(run_modal(), IDCANCEL);
    auto run = testing_api::dialog_runs().at(0);
    EXPECT_EQ(run.controls[0].items, (std::vector<std::u16string>{u"Event", u"Walk", u"Run", u"Jump"}));
    EXPECT_EQ(run.controls[0].selection, -1);
    EXPECT_TRUE(run.controls[2].items.empty());
    EXPECT_EQ(run.controls[0].class_name, u"ListBox");
    EXPECT_EQ(run.controls[2].class_name, u"ComboBox");
}

TEST_F(DialogControls, UserChoicesNotifyAsTheBoxStyleSays) {
    testing_api::queue_dialog_script({
        DialogEvent::select(id_list, 1),
        DialogEvent::select(id_quiet_list, 1),  // no LBS_NOTIFY: selects silently
        DialogEvent::double_click(id_list, 2),
        DialogEvent::select(id_combo, 0),
        DialogEvent::select(id_list, 3),       // no such row
        DialogEvent::select(id_edit, 0),       // no rows at all
        DialogEvent::click(id_button),         // disabled
        DialogEvent::text(id_button, u"x"),    // disabled
        DialogEvent::escape(),
    });
    EXPECT_EQ(run_modal(), IDCANCEL);
    EXPECT_EQ(messages, (std::vector<std::string>{"init", "command 1006 1", "command 1006 1", "command 1006 2",
                                                  "command 1075 1", "command 2 0", "destroy", "ncdestroy"}));
    auto run = testing_api::dialog_runs().at(0);
    EXPECT_EQ(run.controls[0].selection, 2);
    EXPECT_EQ(run.controls[1].selection, 1);
    EXPECT_EQ(run.controls[2].selection, 0);
    EXPECT_EQ(run.controls[2].text, u"default");
    EXPECT_FALSE(run.controls[3].enabled);
    EXPECT_EQ(run.controls[3].text, u"Make Cool");
    EXPECT_EQ(run.problems, (std::vector<std::string>{"control 1006 has no row 3", "control 1010 has no rows",
                                                      "control 1000 is disabled", "control 1000 is disabled"}));
}

TEST_F(DialogControls, PostedCloseArrivesAfterTheCurrentMessage) {
    testing_api::queue_dialog_script({DialogEvent::inspect([](HWND dialog) {
                                          EXPECT_TRUE(EnableWindow(GetDlgItem(dialog, id_button), TRUE));
                                          EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, id_button)));
                                          EXPECT_FALSE(EnableWindow(GetDlgItem(dialog, id_button), TRUE));
                                      }),
                                      DialogEvent::click(id_button), DialogEvent::click(id_button)});
    EXPECT_EQ(run_modal(), IDCANCEL);
    // The unhandled close becomes Cancel, which ends the run before the second click.
    EXPECT_EQ(messages, (std::vector<std::string>{"init", "command 1000 0", "posted", "close", "command 2 0",
                                                  "destroy", "ncdestroy"}));
    int not_a_window = 0;
    EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(&not_a_window), WM_CLOSE, 0, 0));
}

TEST_F(DialogControls, ModelessPageStaysOpenUntilDestroyed) {
    HWND page = CreateDialogParamW(module, MAKEINTRESOURCEW(id_page), nullptr, page_procedure, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"init"});
    EXPECT_EQ(GetActiveWindow(), nullptr);  // modeless pages are no modal run
    EXPECT_TRUE(testing_api::queued_dialog_scripts() == 0 && testing_api::dialog_runs().empty());

    EXPECT_TRUE(testing_api::play_dialog_events(page, {DialogEvent::select(id_combo, 2)}).empty());
    EnableWindow(GetDlgItem(page, id_button), TRUE);
    SetDlgItemTextW(page, id_edit, u"typed");
    auto now = testing_api::snapshot_dialog(page);
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->modeless);
    EXPECT_EQ(now->dialog.title, u"Page");
    EXPECT_EQ(now->controls[2].selection, 2);
    EXPECT_EQ(now->controls[4].text, u"typed");
    WCHAR text[4];
    EXPECT_EQ(GetDlgItemTextW(page, id_edit, text, 4), 3u);
    EXPECT_EQ(std::u16string(text), u"typ");
    EXPECT_EQ(GetClassNameW(GetDlgItem(page, id_combo), text, 4), 3);
    EXPECT_EQ(std::u16string(text), u"Com");

    // A posted close reaches the page after the click; unhandled, it becomes Cancel, whose EndDialog ends the
    // page without destroying it.
    EXPECT_TRUE(testing_api::play_dialog_events(page, {DialogEvent::click(id_button)}).empty());
    EXPECT_TRUE(IsWindow(page));
    EXPECT_EQ(testing_api::play_dialog_events(page, {DialogEvent::click(IDCANCEL)}),
              std::vector<std::string>{"the dialog is closed"});

    EXPECT_TRUE(DestroyWindow(page));
    EXPECT_FALSE(IsWindow(page));
    EXPECT_FALSE(DestroyWindow(page));
    EXPECT_FALSE(testing_api::snapshot_dialog(page));
    EXPECT_EQ(messages, (std::vector<std::string>{"init", "command 1075 1", "command 1000 0", "posted", "close",
                                                  "command 2 0", "destroy", "ncdestroy"}));
    auto runs = testing_api::dialog_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].modeless);
    EXPECT_EQ(runs[0].controls[2].text, u"glass");
}

TEST_F(DialogControls, PostsToADestroyedPageAreDropped) {
    HWND page = CreateDialogParamW(module, MAKEINTRESOURCEW(id_page), nullptr, page_procedure, 0);
    ASSERT_TRUE(PostMessageW(page, WM_CLOSE, 0, 0));
    ASSERT_TRUE(DestroyWindow(page));
    // A new page may take the old one's address; the close posted to the old one must not reach it.
    HWND next = CreateDialogParamW(module, MAKEINTRESOURCEW(id_page), nullptr, page_procedure, 0);
    testing_api::deliver_posted_messages();
    EXPECT_EQ(messages, (std::vector<std::string>{"init", "destroy", "ncdestroy", "init"}));
    // A reset forgets what is still queued.
    ASSERT_TRUE(PostMessageW(next, WM_CLOSE, 0, 0));
    testing_api::reset_dialogs();
    testing_api::deliver_posted_messages();
    EXPECT_EQ(messages.size(), 4u);
    EXPECT_TRUE(DestroyWindow(next));
}

TEST_F(DialogControls, CreateDialogFailsWithoutTemplateOrParent) {
    EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCEW(id_page + 1), nullptr, page_procedure, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    int not_a_window = 0;
    EXPECT_EQ(CreateDialogParamW(module, MAKEINTRESOURCEW(id_page), reinterpret_cast<HWND>(&not_a_window),
                                 page_procedure, 0),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_TRUE(messages.empty());

    // A modal dialog is ended by EndDialog, never destroyed from outside its run.
    testing_api::queue_dialog_script({DialogEvent::inspect([](HWND dialog) { EXPECT_FALSE(DestroyWindow(dialog)); }),
                                      DialogEvent::escape()});
    EXPECT_EQ(run_modal(), IDCANCEL);
}
