#include "ui_transcript.h"

#include <string>
#include <string_view>

#include "host/testing/calls.h"
#include "host/text.h"
#include "win32/testing/dialogs.h"
#include "win32/testing/message_box.h"

namespace uvkhost {
namespace {

constexpr std::string_view progressStart = "ProgressStart(";

// The exporter's errors and statistics dialogs share one template, a text box and OK; their text tells them apart.
constexpr std::string_view errorPrefix = "Error: ";

// Each line of the text that is not empty, after `label`.
void print_lines(const std::string& text, std::ostream& to, const std::string& label = {}) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            to << label << std::string_view(text).substr(start, end - start) << "\n";
        start = end + 1;
    }
}

std::string dialog_text(const win32stub::testing::DialogRun& run) {
    for (const auto& control : run.controls) {
        if (control.class_name == u"Edit")
            return hoststub::to_utf8(control.text);
    }
    return {};
}

}  // namespace

UiTranscript::UiTranscript() : dialogsSeen_(win32stub::testing::dialog_runs().size()) {
    win32stub::testing::take_message_boxes();
    hoststub::testing::clear_calls();
}

void UiTranscript::record_progress() {
    hoststub::testing::clear_calls();
    // Only the titles are printed; a large scene would otherwise leave a record of every host call.
    hoststub::testing::record_calls(true, std::string(progressStart));
}

UiTranscript::~UiTranscript() {
    hoststub::testing::record_calls(false);
    hoststub::testing::clear_calls();
}

bool UiTranscript::print(std::ostream& out, std::ostream& err) {
    for (const std::string& call : hoststub::testing::calls()) {
        if (call.starts_with(progressStart))
            err << call.substr(progressStart.size(), call.rfind(',') - progressStart.size()) << "\n";
    }
    hoststub::testing::clear_calls();

    for (const auto& box : win32stub::testing::take_message_boxes())
        print_lines(hoststub::to_utf8(box.text), err, "message box \"" + hoststub::to_utf8(box.caption) + "\": ");

    bool errorsShown = false;
    const auto runs = win32stub::testing::dialog_runs();
    for (std::size_t i = dialogsSeen_; i < runs.size(); ++i) {
        const std::string text = dialog_text(runs[i]);
        const bool errors = text.starts_with(errorPrefix);
        errorsShown = errorsShown || errors;
        if (errors)
            print_lines(text, err, "error list: ");
        else
            print_lines(text, out);
    }
    dialogsSeen_ = runs.size();
    return errorsShown;
}

}  // namespace uvkhost
