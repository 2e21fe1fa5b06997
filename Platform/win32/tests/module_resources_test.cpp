#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32.h"
#include "win32/testing/dialogs.h"

using win32stub::DialogTemplateBuilder;
using win32stub::testing::DialogEvent;
namespace testing_api = win32stub::testing;

namespace {

// Two modules' handles; only their identity matters to the resource tables.
int module_a_anchor, module_b_anchor;
HINSTANCE const module_a = reinterpret_cast<HINSTANCE>(&module_a_anchor);
HINSTANCE const module_b = reinterpret_cast<HINSTANCE>(&module_b_anchor);

constexpr WORD id_about = 102;

std::vector<std::uint8_t> about_dialog(std::u16string_view title) {
    return DialogTemplateBuilder(title, WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 245, 80)
        .font(8, u"MS Sans Serif")
        .control(1061, DIALOG_CLASS_STATIC, u"version", 0, 7, 7, 231, 10)
        .control(IDOK, DIALOG_CLASS_BUTTON, u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 94, 58, 50, 14)
        .control(1009, u"CustEdit", u"", WS_BORDER, 30, 141, 71, 10, WS_EX_CLIENTEDGE)
        .bytes();
}

// Every message the procedure sees, by name, with the user data it could read then.
std::vector<std::string>* seen = nullptr;

INT_PTR ending_procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    std::string data = " " + std::to_string(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    switch (message) {
    case WM_SETFONT:
        seen->push_back("setfont" + data);
        return FALSE;
    case WM_INITDIALOG:
        seen->push_back("init" + data);
        SetWindowLongPtrW(dialog, GWLP_USERDATA, lParam);
        return TRUE;
    case WM_COMMAND:
        seen->push_back("command " + std::to_string(LOWORD(wParam)) + data);
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    case WM_DESTROY:
        seen->push_back("destroy" + data);
        return TRUE;
    case WM_NCDESTROY:
        seen->push_back("ncdestroy" + data);
        SetWindowLongPtrW(dialog, GWLP_USERDATA, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

class ModuleResources : public ::testing::Test {
protected:
    void SetUp() override {
        testing_api::reset_dialogs();
        seen = &messages;
    }
    void TearDown() override {
        seen = nullptr;
        win32stub::forget_module_resources(module_a);
        win32stub::forget_module_resources(module_b);
        testing_api::reset_dialogs();
    }
    std::vector<std::string> messages;
};

}  // namespace

TEST(DialogTemplateBuilder, WritesWhatTheParserReads) {
    auto parsed = testing_api::parse_dialog_template(about_dialog(u"About"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->title, u"About");
    EXPECT_EQ(parsed->style, WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT);
    EXPECT_EQ(parsed->cx, 245);
    EXPECT_EQ(parsed->point_size, 8);
    EXPECT_EQ(parsed->font, u"MS Sans Serif");
    ASSERT_EQ(parsed->items.size(), 3u);
    EXPECT_EQ(parsed->items[1].class_atom, DIALOG_CLASS_BUTTON);
    EXPECT_EQ(parsed->items[1].style, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP);
    EXPECT_EQ(parsed->items[1].text, u"OK");
    EXPECT_EQ(parsed->items[1].y, 58);
    EXPECT_EQ(parsed->items[2].class_name, u"CustEdit");
    EXPECT_EQ(parsed->items[2].ex_style, WS_EX_CLIENTEDGE);
    EXPECT_EQ(parsed->items[2].id, 1009u);
    EXPECT_TRUE(parsed->items[2].text.empty());

    // Without a font there is no font block, and an empty dialog is still a template.
    auto bare = testing_api::parse_dialog_template(DialogTemplateBuilder(u"", 0, 1, 2, 3, 4).bytes());
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->style & DS_SETFONT, 0u);
    EXPECT_TRUE(bare->items.empty());
}

TEST_F(ModuleResources, DialogBoxParamRunsTheTemplateOfThatModule) {
    ASSERT_TRUE(win32stub::register_dialog_resource(module_a, id_about, about_dialog(u"A")));
    ASSERT_TRUE(win32stub::register_dialog_resource(module_b, id_about, about_dialog(u"B")));
    ASSERT_TRUE(win32stub::register_dialog_resource(module_b, id_about, about_dialog(u"B2")));  // replaces

    EXPECT_EQ(DialogBoxParamW(module_a, MAKEINTRESOURCEW(id_about), nullptr, ending_procedure, 5), IDOK);
    EXPECT_EQ(DialogBoxParamW(module_b, MAKEINTRESOURCEW(id_about), nullptr, ending_procedure, 6), IDOK);
    auto runs = testing_api::dialog_runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].dialog.title, u"A");
    EXPECT_EQ(runs[1].dialog.title, u"B2");
    EXPECT_EQ(runs[1].controls.at(2).class_name, u"CustEdit");
}

TEST_F(ModuleResources, MissingTemplatesFailWithTheirError) {
    ASSERT_TRUE(win32stub::register_dialog_resource(module_a, id_about, about_dialog(u"A")));
    win32stub::StringResource only_strings[] = {{1, u"text"}};
    win32stub::register_string_resources(module_b, only_strings);
    struct Case {
        HINSTANCE module;
        LPCWSTR name;
        DWORD error;
    } cases[] = {
        {module_a, MAKEINTRESOURCEW(id_about + 1), ERROR_RESOURCE_NAME_NOT_FOUND},
        {module_a, u"ABOUT", ERROR_RESOURCE_NAME_NOT_FOUND},
        {module_b, MAKEINTRESOURCEW(id_about), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {nullptr, MAKEINTRESOURCEW(id_about), ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(DialogBoxParamW(c.module, c.name, nullptr, ending_procedure, 0), -1);
        EXPECT_EQ(GetLastError(), c.error);
    }
    win32stub::forget_module_resources(module_a);
    EXPECT_EQ(DialogBoxParamW(module_a, MAKEINTRESOURCEW(id_about), nullptr, ending_procedure, 0), -1);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(testing_api::dialog_runs().empty());

    auto cut = about_dialog(u"A");
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(win32stub::register_dialog_resource(module_a, 7, cut));
    EXPECT_EQ(DialogBoxParamW(module_a, MAKEINTRESOURCEW(7), nullptr, ending_procedure, 0), -1);
}

TEST_F(ModuleResources, LoadStringCopiesCutsAndPoints) {
    win32stub::StringResource strings[] = {{1, u"Kivrel Controller"}, {14, u"KivrelGUP"}, {20, u""}};
    win32stub::register_string_resources(module_a, strings);
    win32stub::StringResource other[] = {{1, u"Pellmark"}};
    win32stub::register_string_resources(module_b, other);

    struct Case {
        HINSTANCE module;
        UINT id;
        int capacity;
        int result;
        std::u16string text;
    } cases[] = {
        {module_a, 1, 512, 17, u"Kivrel Controller"},
        {module_a, 1, 18, 17, u"Kivrel Controller"},  // exactly room for the terminator
        {module_a, 1, 17, 16, u"Kivrel Controlle"},   // cut, still terminated
        {module_a, 14, 1, 0, u""},
        {module_b, 1, 512, 8, u"Pellmark"},
        {module_a, 20, 512, 0, u""},
        {module_a, 2, 512, 0, u""},
        {module_b, 14, 512, 0, u""},
    };
    for (const auto& c : cases) {
        std::u16string buffer(20, u'#');
        EXPECT_EQ(LoadStringW(c.module, c.id, buffer.data(), c.capacity), c.result) << c.id << " " << c.capacity;
        EXPECT_EQ(std::u16string(buffer.c_str()), c.text) << c.id << " " << c.capacity;
        EXPECT_EQ(buffer[19], u'#');  // never writes past the capacity it was given
    }
    SetLastError(0);
    WCHAR buffer[8];
    EXPECT_EQ(LoadStringW(module_a, 2, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadStringW(nullptr, 1, buffer, 8), 0);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);

    LPCWSTR text = nullptr;
    EXPECT_EQ(LoadStringW(module_a, 14, reinterpret_cast<LPWSTR>(&text), 0), 9);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text, 9), u"KivrelGUP");

    win32stub::StringResource renamed[] = {{14, u"Renamed"}};
    win32stub::register_string_resources(module_a, renamed);
    EXPECT_EQ(LoadStringW(module_a, 14, buffer, 8), 7);
    EXPECT_EQ(LoadStringW(module_a, 1, buffer, 8), 7);  // the rest of the table stays
}

TEST_F(ModuleResources, ProcedureHearsFontFirstAndDestructionLast) {
    ASSERT_TRUE(win32stub::register_dialog_resource(module_a, id_about, about_dialog(u"A")));
    HWND dialog = nullptr;
    testing_api::queue_dialog_script({DialogEvent::inspect([&](HWND hwnd) { dialog = hwnd; }),
                                      DialogEvent::click(IDOK)});
    EXPECT_EQ(DialogBoxParamW(module_a, MAKEINTRESOURCEW(id_about), nullptr, ending_procedure, 42), IDOK);
    EXPECT_EQ(messages, (std::vector<std::string>{"setfont 0", "init 0", "command 1 42", "destroy 42",
                                                  "ncdestroy 42"}));
    SetLastError(0);
    EXPECT_EQ(GetWindowLongPtrW(dialog, GWLP_USERDATA), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SetWindowLongPtrW(dialog, GWLP_USERDATA, 1), 0);
}

TEST_F(ModuleResources, UserDataIsPerWindowAndOnlyThatSlot) {
    ASSERT_TRUE(win32stub::register_dialog_resource(module_a, id_about, about_dialog(u"A")));
    testing_api::queue_dialog_script({DialogEvent::inspect([](HWND dialog) {
                                          HWND control = GetDlgItem(dialog, IDOK);
                                          EXPECT_EQ(SetWindowLongPtrW(control, GWLP_USERDATA, 9), 0);
                                          EXPECT_EQ(SetWindowLongPtrW(control, GWLP_USERDATA, 10), 9);
                                          EXPECT_EQ(GetWindowLongPtrW(control, GWLP_USERDATA), 10);
                                          EXPECT_EQ(GetWindowLongPtrW(dialog, GWLP_USERDATA), 7);
                                          SetLastError(0);
                                          EXPECT_EQ(GetWindowLongPtrW(dialog, -4), 0);
                                          EXPECT_EQ(GetLastError(), ERROR_INVALID_INDEX);
                                          EXPECT_EQ(SetWindowLongPtrW(dialog, -4, 1), 0);
                                          EXPECT_EQ(GetWindowLongPtrW(dialog, GWLP_USERDATA), 7);
                                      }),
                                      DialogEvent::click(IDOK)});
    EXPECT_EQ(DialogBoxParamW(module_a, MAKEINTRESOURCEW(id_about), nullptr, ending_procedure, 7), IDOK);
    EXPECT_TRUE(testing_api::dialog_runs().at(0).problems.empty());
}

TEST_F(ModuleResources, ActiveWindowAndParentFollowTheNesting) {
    static HWND outer_dialog, inner_parent, inner_active, after_inner;
    outer_dialog = inner_parent = inner_active = after_inner = nullptr;
    ASSERT_TRUE(win32stub::register_dialog_resource(module_a, id_about, about_dialog(u"Outer")));
    ASSERT_TRUE(win32stub::register_dialog_resource(module_a, id_about + 1, about_dialog(u"Inner")));
    auto outer = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message != WM_COMMAND)
            return FALSE;
        outer_dialog = dialog;
        auto inner = [](HWND d, UINT m, WPARAM w, LPARAM) -> INT_PTR {
            if (m == WM_INITDIALOG) {
                inner_parent = GetParent(d);
                inner_active = GetActiveWindow();
            }
            if (m == WM_COMMAND)
                EndDialog(d, LOWORD(w));
            return FALSE;
        };
        DialogBoxParamW(module_a, MAKEINTRESOURCEW(id_about + 1), dialog, inner, 0);
        after_inner = GetActiveWindow();
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    };
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(DialogBoxParamW(module_a, MAKEINTRESOURCEW(id_about), nullptr, outer, 0), IDOK);
    EXPECT_EQ(GetActiveWindow(), nullptr);
    ASSERT_NE(outer_dialog, nullptr);
    EXPECT_EQ(inner_parent, outer_dialog);
    EXPECT_NE(inner_active, outer_dialog);
    EXPECT_NE(inner_active, nullptr);
    EXPECT_EQ(after_inner, outer_dialog);
}

TEST_F(ModuleResources, OwnerMustBeALiveWindow) {
    ASSERT_TRUE(win32stub::register_dialog_resource(module_a, id_about, about_dialog(u"A")));
    HWND frame = win32stub::create_frame_window(u"Main", RECT{0, 0, 800, 600});
    ASSERT_TRUE(IsWindow(frame));
    EXPECT_EQ(GetParent(frame), nullptr);
    EXPECT_FALSE(EndDialog(frame, 1));
    testing_api::queue_dialog_script({DialogEvent::inspect([frame](HWND dialog) {
                                          EXPECT_EQ(GetParent(dialog), frame);
                                      }),
                                      DialogEvent::click(IDOK)});
    EXPECT_EQ(DialogBoxParamW(module_a, MAKEINTRESOURCEW(id_about), frame, ending_procedure, 0), IDOK);

    int not_a_window = 0;
    SetLastError(0);
    EXPECT_EQ(DialogBoxParamW(module_a, MAKEINTRESOURCEW(id_about), reinterpret_cast<HWND>(&not_a_window),
                              ending_procedure, 0),
              -1);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(testing_api::dialog_runs().size(), 1u);
}
