#include <gtest/gtest.h>

#include "host/interface.h"
#include "host/win_util.h"
#include "win32.h"
#include "win32/testing/dialogs.h"

using win32stub::testing::DialogEvent;
namespace dialogs = win32stub::testing;

namespace {

int module_anchor;
HINSTANCE const module = reinterpret_cast<HINSTANCE>(&module_anchor);
constexpr WORD id_about = 102;

INT_PTR centring_procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        CenterWindow(dialog, GetParent(dialog));
        return TRUE;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
        EndDialog(dialog, 1);
    return message == WM_COMMAND;
}

class HostDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        dialogs::reset_dialogs();
        // 100 x 50 units: 200 x 100 pixels, placed at (10, 20) units by its template.
        ASSERT_TRUE(win32stub::register_dialog_resource(
            module, id_about,
            win32stub::DialogTemplateBuilder(u"About", WS_POPUP | WS_CAPTION, 5, 10, 100, 50)
                .control(IDOK, DIALOG_CLASS_BUTTON, u"OK", BS_DEFPUSHBUTTON, 25, 30, 50, 14)
                .bytes()));
    }
    void TearDown() override {
        win32stub::forget_module_resources(module);
        dialogs::reset_dialogs();
    }
};

}  // namespace

TEST_F(HostDialogs, MainWindowIsOneLiveOwner) {
    HWND main = GetCOREInterface()->GetMAXHWnd();
    ASSERT_TRUE(IsWindow(main));
    EXPECT_EQ(GetCOREInterface()->GetMAXHWnd(), main);
    RECT rect;
    ASSERT_TRUE(GetWindowRect(main, &rect));
    EXPECT_EQ(rect.right, 1920);
    EXPECT_EQ(rect.bottom, 1080);
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(id_about), main, centring_procedure, 0), 1);
}

TEST_F(HostDialogs, CenterWindowCentresOverTheParentOrTheScreen) {
    // Over the main window; over a smaller dialog that owns it; over the screen without a parent.
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(id_about), GetCOREInterface()->GetMAXHWnd(),
                              centring_procedure, 0),
              1);
    dialogs::set_screen(1000, 800);
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(id_about), nullptr, centring_procedure, 0), 1);
    auto runs = dialogs::dialog_runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].rect.left, (1920 - 200) / 2);
    EXPECT_EQ(runs[0].rect.top, (1080 - 100) / 2);
    EXPECT_EQ(runs[0].rect.right - runs[0].rect.left, 200);
    EXPECT_EQ(runs[1].rect.left, 400);
    EXPECT_EQ(runs[1].rect.top, 350);
    EXPECT_EQ(runs[1].rect.bottom, 450);
}

TEST_F(HostDialogs, CenterWindowOverAnOwningDialog) {
    static HWND outer;
    auto procedure = [](HWND dialog, UINT message, WPARAM, LPARAM) -> INT_PTR {
        if (message != WM_INITDIALOG)
            return FALSE;
        outer = dialog;
        MoveWindow(dialog, 100, 100, 400, 300, TRUE);
        DialogBoxParamW(module, MAKEINTRESOURCEW(id_about), dialog, centring_procedure, 0);
        EndDialog(dialog, 2);
        return TRUE;
    };
    EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(id_about), nullptr, procedure, 0), 2);
    auto inner = dialogs::dialog_runs().at(0);
    EXPECT_EQ(inner.rect.left, 200);
    EXPECT_EQ(inner.rect.top, 200);
    EXPECT_FALSE(CenterWindow(outer, nullptr));  // stale once its run ended
}
