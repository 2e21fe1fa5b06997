/*
 * Tests the dialog runtime of the Win32 stub: parsing extended dialog templates, running modal
 * dialogs with DialogBoxIndirectParamW, and the fixed display metrics and MulDiv. TemplateWriter
 * builds template bytes in memory. recording_procedure logs each message it receives as a string
 * into the Recorder that the global pointer names, so tests compare the exact message order.
 * Dialogs are driven by event scripts queued before the call, or answered by the runtime when no
 * script is left. dialog_runs() then reports each finished dialog's final control state and flags.
 * The runtime's queued scripts and records are global, so the fixtures reset them before and after
 * each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "win32.h"
#include "win32/testing/dialogs.h"

using win32stub::testing::DialogEvent;
namespace testing_api = win32stub::testing;

namespace {

// Writes extended dialog templates the way a resource compiler lays them out.
class TemplateWriter {
public:
    // The fields follow the extended template header: version 1, signature 0xFFFF, help id,
    // extended style, style, item count, position and size, an empty menu and class, and the
    // title.
    TemplateWriter(std::u16string title, DWORD style, short x, short y, short cx, short cy) {
        put<WORD>(1);
        put<WORD>(0xFFFF);
        put<DWORD>(0);
        put<DWORD>(WS_EX_WINDOWEDGE);
        put<DWORD>(style);
        // The item count is written as 0 here, and its offset is kept so each added item can raise
        // it in place.
        count_at_ = bytes_.size();
        put<WORD>(0);
        put<short>(x);
        put<short>(y);
        put<short>(cx);
        put<short>(cy);
        put<WORD>(0);
        put<WORD>(0);
        text(title);
        // The font block is present only when DS_SETFONT is set; it holds point size, weight,
        // italic, charset and face name.
        if (style & DS_SETFONT) {
            put<WORD>(9);
            put<WORD>(400);
            put<BYTE>(0);
            put<BYTE>(1);
            text(u"Segoe UI");
        }
    }

    // The class is written as the ordinal form, 0xFFFF followed by an atom, and the caption as a
    // string.
    TemplateWriter& control(WORD atom, DWORD style, short x, short y, short cx, short cy, DWORD id,
                            std::u16string caption, std::vector<BYTE> extra = {}) {
        begin_item(style, x, y, cx, cy, id);
        put<WORD>(0xFFFF);
        put<WORD>(atom);
        text(caption);
        finish_item(extra);
        return *this;
    }

    // The reverse of control: the class is written as a string and the title as the ordinal form,
    // 0xFFFF followed by text_ordinal.
    TemplateWriter& named_control(std::u16string class_name, DWORD style, short x, short y, short cx, short cy,
                                  DWORD id, WORD text_ordinal) {
        begin_item(style, x, y, cx, cy, id);
        text(class_name);
        put<WORD>(0xFFFF);
        put<WORD>(text_ordinal);
        finish_item({});
        return *this;
    }

    const std::vector<BYTE>& bytes() const { return bytes_; }
    LPCDLGTEMPLATEW get() const { return reinterpret_cast<LPCDLGTEMPLATEW>(bytes_.data()); }

private:
    template <class T>
    void put(T value) {
        BYTE raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes_.insert(bytes_.end(), raw, raw + sizeof(T));
    }
    // Writes UTF-16 units followed by a terminating zero unit.
    void text(const std::u16string& value) {
        for (char16_t unit : value)
            put<char16_t>(unit);
        put<char16_t>(0);
    }
    void begin_item(DWORD style, short x, short y, short cx, short cy, DWORD id) {
        // Each item must start on a 4-byte boundary; the padding counts from the start of the
        // buffer, which is where the template begins.
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        // The item's help id and extended style are both written as 0.
        put<DWORD>(0);
        put<DWORD>(0);
        put<DWORD>(style);
        put<short>(x);
        put<short>(y);
        put<short>(cx);
        put<short>(cy);
        put<DWORD>(id);
    }
    void finish_item(const std::vector<BYTE>& extra) {
        put<WORD>(static_cast<WORD>(extra.size()));
        bytes_.insert(bytes_.end(), extra.begin(), extra.end());
        WORD count;
        // The count is read and written through memcpy because count_at_ need not be aligned for a
        // WORD.
        std::memcpy(&count, bytes_.data() + count_at_, 2);
        ++count;
        std::memcpy(bytes_.data() + count_at_, &count, 2);
    }

    std::vector<BYTE> bytes_;
    std::size_t count_at_ = 0;
};

constexpr int id_check = 1001;
constexpr int id_edit = 1002;

// 200 x 100 dialog units at (10, 20), with OK, Cancel, an auto check box and a multiline edit, in
// that item order.
TemplateWriter sample_dialog() {
    TemplateWriter writer(u"Sample", WS_CAPTION | WS_SYSMENU | DS_SETFONT, 10, 20, 200, 100);
    writer.control(DIALOG_CLASS_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 80, 50, 14, IDOK,
                   u"&Ok")
        .control(DIALOG_CLASS_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 70, 80, 50, 14, IDCANCEL,
                 u"&Cancel")
        .control(DIALOG_CLASS_BUTTON, WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 10, 60, 50, 8, id_check, u"&Check")
        .control(DIALOG_CLASS_EDIT, WS_CHILD | WS_VISIBLE | ES_MULTILINE, 7, 7, 186, 40, id_edit, u"text");
    return writer;
}

// A procedure that records what it sees and ends on OK and Cancel.
struct Recorder {
    // Messages in the order received; init_param keeps the WM_INITDIALOG lParam; handle_close
    // makes WM_CLOSE report handled; end_on_init ends the dialog with 77 during initialisation.
    std::vector<std::string> seen;
    LPARAM init_param = 0;
    bool handle_close = false;
    bool end_on_init = false;
};
// A plain procedure has no context argument, so it reaches its Recorder through this pointer,
// which the fixture sets and clears.
Recorder* recorder = nullptr;

INT_PTR recording_procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        recorder->init_param = lParam;
        recorder->seen.push_back("init");
        if (recorder->end_on_init)
            EndDialog(dialog, 77);
        return TRUE;
    case WM_COMMAND: {
        int id = LOWORD(wParam);
        // Logs the id and the notification code, and adds " foreign" when lParam is not the handle
        // GetDlgItem gives for that id, so a click reaches the log as "command 1001 0".
        recorder->seen.push_back("command " + std::to_string(id) + " " + std::to_string(HIWORD(wParam)) +
                                 (lParam == reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)) ? "" : " foreign"));
        if (id == IDOK || id == IDCANCEL)
            EndDialog(dialog, id);
        return TRUE;
    }
    case WM_SIZE:
        recorder->seen.push_back("size " + std::to_string(LOWORD(lParam)) + "x" + std::to_string(HIWORD(lParam)));
        return 0;
    case WM_CLOSE:
        recorder->seen.push_back("close");
        // Returning FALSE leaves the close to the runtime, which then sends IDCANCEL as a command.
        return recorder->handle_close ? TRUE : FALSE;
    case WM_DESTROY:
        recorder->seen.push_back("destroy");
        return TRUE;
    default:
        return FALSE;
    }
}

class DialogRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        testing_api::reset_dialogs();
        recorder = &record;
    }
    void TearDown() override {
        recorder = nullptr;
        testing_api::reset_dialogs();
    }

    // param is passed to the procedure as the WM_INITDIALOG lParam.
    INT_PTR run(const TemplateWriter& writer, LPARAM param = 0) {
        return DialogBoxIndirectParamW(nullptr, writer.get(), nullptr, recording_procedure, param);
    }

    Recorder record;
};

class Display : public ::testing::Test {
protected:
    void TearDown() override { testing_api::reset_dialogs(); }
};

}  // namespace

TEST(DialogTemplateParser, ReadsHeaderFontAndEveryKindOfItem) {
    // A negative x, a full 0xFFFFFFFF id, extra item bytes and a string class with an ordinal
    // title test each form the parser must read.
    TemplateWriter writer(u"Title", WS_CAPTION | DS_SETFONT | DS_MODALFRAME, -3, 4, 300, 200);
    writer.control(DIALOG_CLASS_STATIC, WS_CHILD | SS_CENTER, 1, 2, 3, 4, 0xFFFFFFFF, u"ab", {0xAA, 0xBB})
        .named_control(u"ComboBox", WS_CHILD, 5, 6, 7, 8, 42, 0x1234);
    auto parsed = testing_api::parse_dialog_template(writer.bytes());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->style, WS_CAPTION | DS_SETFONT | DS_MODALFRAME);
    EXPECT_EQ(parsed->ex_style, WS_EX_WINDOWEDGE);
    EXPECT_EQ(parsed->x, -3);
    EXPECT_EQ(parsed->cy, 200);
    EXPECT_EQ(parsed->title, u"Title");
    EXPECT_EQ(parsed->point_size, 9);
    EXPECT_EQ(parsed->weight, 400);
    EXPECT_EQ(parsed->charset, 1);
    EXPECT_EQ(parsed->font, u"Segoe UI");
    ASSERT_EQ(parsed->items.size(), 2u);
    EXPECT_EQ(parsed->items[0].class_atom, DIALOG_CLASS_STATIC);
    EXPECT_EQ(parsed->items[0].id, 0xFFFFFFFFu);
    EXPECT_EQ(parsed->items[0].text, u"ab");
    EXPECT_EQ(parsed->items[0].extra, (std::vector<std::uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(parsed->items[1].class_name, u"ComboBox");
    EXPECT_EQ(parsed->items[1].text_ordinal, 0x1234);
    EXPECT_EQ(parsed->items[1].cy, 8);
    // byte_size equals the whole buffer, so the parser consumed the last item with its extra bytes
    // and no more.
    EXPECT_EQ(parsed->byte_size, writer.bytes().size());
}

TEST(DialogTemplateParser, RefusesOtherTemplatesAndTruncation) {
    auto bytes = sample_dialog().bytes();
    // Cuts inside the header, inside the title and one byte short of the end must all be refused.
    for (std::size_t cut : {std::size_t{2}, std::size_t{30}, bytes.size() - 1})
        EXPECT_FALSE(testing_api::parse_dialog_template({bytes.data(), cut})) << cut;
    auto old_style = bytes;
    // Clearing this byte turns the signature bytes into 0xFF00, which is not the extended form.
    old_style[2] = 0;  // signature 0xFF00
    EXPECT_FALSE(testing_api::parse_dialog_template(old_style));
    // A template that cannot be parsed makes DialogBoxIndirectParamW return -1 without running the
    // procedure.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, reinterpret_cast<LPCDLGTEMPLATEW>(old_style.data()), nullptr,
                                      recording_procedure, 0),
              -1);
}

TEST_F(DialogRuntime, CreatesControlsInPixelsAndPassesTheParameter) {
    auto writer = sample_dialog();
    HWND seen_dialog = nullptr;
    // The inspect event runs while the dialog is open, before the OK click ends it.
    testing_api::queue_dialog_script({DialogEvent::inspect([&](HWND dialog) {
                                          seen_dialog = dialog;
                                          RECT client;
                                          ASSERT_TRUE(GetClientRect(dialog, &client));
                                          // One dialog unit maps to two pixels each way: 200 x 100
                                          // units give a 400 x 200 client area.
                                          EXPECT_EQ(client.right, 400);
                                          EXPECT_EQ(client.bottom, 200);
                                          RECT window;
                                          ASSERT_TRUE(GetWindowRect(GetDlgItem(dialog, IDCANCEL), &window));
                                          // Cancel sits at unit (70, 80), pixel (140, 160) in the
                                          // client; the client's screen origin is (20, 40), the
                                          // doubled template position (10, 20).
                                          EXPECT_EQ(window.left, 20 + 140);
                                          EXPECT_EQ(window.top, 40 + 160);
                                          POINT p{window.left, window.top};
                                          ASSERT_TRUE(ScreenToClient(dialog, &p));
                                          EXPECT_EQ(p.x, 140);
                                          EXPECT_EQ(p.y, 160);
                                          RECT units{1, 2, 3, 4};
                                          ASSERT_TRUE(MapDialogRect(dialog, &units));
                                          EXPECT_EQ(units.left, 2);
                                          EXPECT_EQ(units.bottom, 8);
                                          char16_t text[8];
                                          // A 3-unit buffer holds two characters and the
                                          // terminator, so 2 is returned and "te" copied.
                                          EXPECT_EQ(GetWindowTextW(GetDlgItem(dialog, id_edit), text, 3), 2);
                                          EXPECT_EQ(std::u16string(text), u"te");
                                          EXPECT_EQ(GetDlgCtrlID(GetDlgItem(dialog, id_check)), id_check);
                                          EXPECT_EQ(GetParent(GetDlgItem(dialog, id_check)), dialog);
                                          EXPECT_EQ(GetDlgItem(dialog, 4242), nullptr);
                                      }),
                                      DialogEvent::click(IDOK)});
    EXPECT_EQ(run(writer, 1234), IDOK);
    EXPECT_EQ(record.init_param, 1234);
    // The click arrives with the control's own handle as lParam, so no " foreign" is logged, and
    // destroy follows the ending.
    EXPECT_EQ(record.seen, (std::vector<std::string>{"init", "command 1 0", "destroy"}));
    EXPECT_FALSE(IsWindow(seen_dialog));

    auto runs = testing_api::dialog_runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].scripted);
    EXPECT_FALSE(runs[0].forced_end);
    EXPECT_EQ(runs[0].dialog.title, u"Sample");
    ASSERT_EQ(runs[0].controls.size(), 4u);
    EXPECT_EQ(runs[0].controls[3].class_name, u"Edit");
    // The edit at unit (7, 7) with height 40 maps to left 14 and bottom (7 + 40) * 2 = 94.
    EXPECT_EQ(runs[0].controls[3].rect.left, 14);
    EXPECT_EQ(runs[0].controls[3].rect.bottom, 94);
}

TEST_F(DialogRuntime, ScriptedEventsReachTheProcedure) {
    record.handle_close = true;
    // Each event is played in order until the dialog ends; ticks that leave the box unchanged send
    // no command, which is why three commands for 1001 are logged.
    testing_api::queue_dialog_script({
        DialogEvent::click(id_check),          // toggles on
        DialogEvent::tick(id_check, true),     // already ticked: nothing
        DialogEvent::tick(id_check, false),    // toggles off
        DialogEvent::tick(id_check),           // toggles on
        DialogEvent::text(id_edit, u"new"),
        DialogEvent::resize(300, 150),
        DialogEvent::close(),                  // handled: stays open
        DialogEvent::click(4242),              // no such control
        DialogEvent::escape(),
        DialogEvent::click(IDOK),              // never played: the dialog has ended
    });
    EXPECT_EQ(run(sample_dialog()), IDCANCEL);
    // The text event sends notification code 768 for the edit; Escape arrives as command 2,
    // IDCANCEL, which ends the dialog.
    EXPECT_EQ(record.seen, (std::vector<std::string>{"init", "command 1001 0", "command 1001 0", "command 1001 0",
                                                     "command 1002 768", "size 300x150", "close", "command 2 0",
                                                     "destroy"}));
    auto run = testing_api::dialog_runs().at(0);
    EXPECT_EQ(run.controls[2].check, BST_CHECKED);
    EXPECT_EQ(run.controls[3].text, u"new");
    EXPECT_EQ(run.rect.right - run.rect.left, 300);
    // An event aimed at an unknown id reaches no procedure; it is recorded as a problem instead.
    EXPECT_EQ(run.problems, (std::vector<std::string>{"no control with id 4242"}));
}

TEST_F(DialogRuntime, UnhandledCloseBecomesCancel) {
    testing_api::queue_dialog_script({DialogEvent::close()});
    EXPECT_EQ(run(sample_dialog()), IDCANCEL);
    // The unhandled close is turned into an IDCANCEL command, which the procedure ends on.
    EXPECT_EQ(record.seen, (std::vector<std::string>{"init", "close", "command 2 0", "destroy"}));
}

TEST_F(DialogRuntime, UnscriptedDialogsAreAnswered) {
    // Ignore wins over the default button; the default button over Escape; a dialog that ignores all is ended.
    TemplateWriter with_ignore(u"A", 0, 0, 0, 10, 10);
    with_ignore.control(DIALOG_CLASS_BUTTON, WS_CHILD | BS_DEFPUSHBUTTON, 0, 0, 5, 5, IDOK, u"Ok")
        .control(DIALOG_CLASS_BUTTON, WS_CHILD, 0, 0, 5, 5, IDIGNORE, u"Ignore");
    TemplateWriter with_default(u"B", 0, 0, 0, 10, 10);
    with_default.control(DIALOG_CLASS_BUTTON, WS_CHILD, 0, 0, 5, 5, 3, u"Other")
        .control(DIALOG_CLASS_BUTTON, WS_CHILD | BS_DEFPUSHBUTTON, 0, 0, 5, 5, 8, u"Default");
    TemplateWriter bare(u"C", 0, 0, 0, 10, 10);

    auto ending = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message == WM_COMMAND)
            EndDialog(dialog, LOWORD(wParam));
        return FALSE;
    };
    auto stubborn = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
    // IDIGNORE is picked even though OK is the default button.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, with_ignore.get(), nullptr, ending, 0), IDIGNORE);
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, with_default.get(), nullptr, ending, 0), 8);
    // With no buttons at all the answer is IDCANCEL, and the procedure still ends the dialog
    // itself, so forced_end stays false.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, bare.get(), nullptr, ending, 0), IDCANCEL);
    // This procedure never calls EndDialog, so the runtime ends the dialog with IDCANCEL and marks
    // the run forced_end.
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, with_ignore.get(), nullptr, stubborn, 0), IDCANCEL);

    auto runs = testing_api::dialog_runs();
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_FALSE(runs[0].scripted);
    EXPECT_FALSE(runs[2].forced_end);
    EXPECT_TRUE(runs[3].forced_end);
}

TEST_F(DialogRuntime, ScriptRunningOutFallsBackToTheAnswer) {
    testing_api::queue_dialog_script({DialogEvent::click(id_check)});
    // Once the script runs out, the dialog is answered with its default button, and the run still
    // counts as scripted.
    EXPECT_EQ(run(sample_dialog()), IDOK);  // the default button
    EXPECT_TRUE(testing_api::dialog_runs().at(0).scripted);
}

TEST_F(DialogRuntime, DialogEndingDuringInitialisationTakesNoScript) {
    record.end_on_init = true;
    testing_api::queue_dialog_script({DialogEvent::click(IDCANCEL)});
    // A dialog already ended during WM_INITDIALOG takes no script: the queue still holds it and
    // the run is unscripted.
    EXPECT_EQ(run(sample_dialog()), 77);
    EXPECT_EQ(testing_api::queued_dialog_scripts(), 1u);
    EXPECT_FALSE(testing_api::dialog_runs().at(0).scripted);
}

TEST_F(DialogRuntime, NestedDialogTakesTheNextScriptAndEndsFirst) {
    // A captureless lambda, needed to pass it as a procedure, cannot capture the local template,
    // so it is reached through this static pointer.
    static const TemplateWriter* inner_template;
    TemplateWriter inner(u"Inner", 0, 0, 0, 10, 10);
    inner.control(DIALOG_CLASS_BUTTON, WS_CHILD, 0, 0, 5, 5, 11, u"x");
    inner_template = &inner;
    auto outer_procedure = [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
        if (message != WM_COMMAND)
            return FALSE;
        if (LOWORD(wParam) == IDHELP) {
            auto inner_procedure = [](HWND d, UINT m, WPARAM w, LPARAM) -> INT_PTR {
                if (m == WM_COMMAND)
                    EndDialog(d, LOWORD(w));
                return FALSE;
            };
            DialogBoxIndirectParamW(nullptr, inner_template->get(), dialog, inner_procedure, 0);
            return TRUE;
        }
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    };
    TemplateWriter outer(u"Outer", 0, 0, 0, 10, 10);
    outer.control(DIALOG_CLASS_BUTTON, WS_CHILD, 0, 0, 5, 5, IDHELP, u"Help")
        .control(DIALOG_CLASS_BUTTON, WS_CHILD, 0, 0, 5, 5, IDRETRY, u"Retry");
    // The outer dialog takes the first script; its IDHELP click opens the inner dialog, which
    // takes the second, and the IDRETRY click plays after the inner one ends.
    testing_api::queue_dialog_script({DialogEvent::click(IDHELP), DialogEvent::click(IDRETRY)});
    testing_api::queue_dialog_script({DialogEvent::click(11)});
    EXPECT_EQ(DialogBoxIndirectParamW(nullptr, outer.get(), nullptr, outer_procedure, 0), IDRETRY);
    auto runs = testing_api::dialog_runs();
    // Runs are recorded as they finish, so the inner dialog comes first.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].dialog.title, u"Inner");
    EXPECT_EQ(runs[0].result, 11);
    EXPECT_EQ(runs[1].dialog.title, u"Outer");
}

TEST_F(DialogRuntime, StaleAndForeignHandlesFail) {
    int not_a_window = 0;
    // The address of a local int is no handle the runtime created, so every call below fails.
    HWND bogus = reinterpret_cast<HWND>(&not_a_window);
    EXPECT_FALSE(IsWindow(bogus));
    // IsWindow also sets the last error for an unknown handle.
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(EndDialog(bogus, 1));
    EXPECT_EQ(SendMessageW(bogus, BM_GETCHECK, 0, 0), 0);
    RECT rect{};
    EXPECT_FALSE(GetClientRect(bogus, &rect));
}

TEST_F(DialogRuntime, BeepsAndCursorAreRecorded) {
    MessageBeep(0x10);
    EXPECT_EQ(testing_api::message_beeps(), std::vector<UINT>{0x10});
    int before = testing_api::cursor_count();
    // ShowCursor returns the display count after adding one for TRUE or taking one away for FALSE.
    EXPECT_EQ(ShowCursor(TRUE), before + 1);
    EXPECT_EQ(ShowCursor(FALSE), before);
}

TEST_F(Display, FixedMetricsAndTheirFailure) {
    // Without a real display the runtime reports a fixed 1920 x 1080 screen at 96 dots per inch.
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);

    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    EXPECT_EQ(std::u16string(metrics.lfMessageFont.lfFaceName), u"Segoe UI");
    EXPECT_EQ(metrics.lfMessageFont.lfHeight, -12);
    // A cbSize that does not match the structure makes the call fail.
    metrics.cbSize = 500;
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));

    // With the screen marked unavailable, GetDC returns null, metrics read 0 and the parameter
    // query fails, until reset_dialogs restores the screen.
    testing_api::set_screen_available(false);
    EXPECT_EQ(GetDC(nullptr), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 0);
    metrics.cbSize = sizeof metrics;
    EXPECT_FALSE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0));
    testing_api::reset_dialogs();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
}

TEST_F(Display, MulDivRoundsHalfAwayFromZero) {
    struct Case {
        int a, b, c, expected;
    } cases[] = {
        {12, 72, 96, 9}, {-12, 72, 96, -9}, {1, 1, 2, 1}, {-1, 1, 2, -1}, {1, 1, 3, 0},
        {5, 1, -2, -3},  {7, 0, 3, 0},      {1, 1, 0, -1}, {0x7FFFFFFF, 2, 1, -1},
        {0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF},
    };
    // 12 * 72 / 96 is exactly 9; halves round away from zero, so 1/2 gives 1, -1/2 gives -1 and 5
    // / -2 gives -3; division by 0 or a quotient beyond int, such as 0x7FFFFFFF * 2, gives -1,
    // while max * max / max returns max because the product is not kept in an int.
    for (const auto& c : cases)
        EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << "*" << c.b << "/" << c.c;
}
