// Test-side view of failed assertions: the condition and message of every assertion window shown since the last
// `win32stub::testing::reset_dialogs()`. Unscripted, the window answers Ignore, so the code under test goes on.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "kx/utf8.h"
#include "win32/testing/dialogs.h"

struct FailedAssertion {
    std::string condition;
    std::string message;  // empty when the assertion had none

    bool operator==(const FailedAssertion&) const = default;
};

inline void PrintTo(const FailedAssertion& failed, std::ostream* out) {
    *out << "{\"" << failed.condition << "\", \"" << failed.message << "\"}";
}

// Forgets the windows shown so far (the dialog runtime's records).
inline void forget_failed_assertions() {
    win32stub::testing::reset_dialogs();
}

inline std::vector<FailedAssertion> failed_assertions() {
    // Taken between the markers the handler writes around each part; the window's text has CR LF line ends.
    auto between = [](const std::u16string& text, const std::u16string& open, const std::u16string& close) {
        auto start = text.find(open);
        if (start == std::u16string::npos)
            return std::string();
        start += open.size();
        auto end = text.find(close, start);
        if (end == std::u16string::npos)  // the last part: up to its closing quote
            end = text.size() - 1;
        return wide_to_utf8(text.substr(start, end - start).c_str());
    };
    std::vector<FailedAssertion> failed;
    for (const auto& run : win32stub::testing::dialog_runs()) {
        if (run.dialog.title != u"Assertion failed!" || run.dialog.items.empty())
            continue;
        const std::u16string& text = run.dialog.items.back().text;
        std::u16string message = u"\r\n\r\nMessage:\r\n\"";
        failed.push_back({between(text, u"Condition: \"", u"\"\r\n\r\nFile: "),
                          text.find(message) == std::u16string::npos
                              ? std::string()
                              : between(text, message, u"\"\r\n\r\nCallstack:")});
    }
    return failed;
}
