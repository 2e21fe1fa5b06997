/*
 * Builds an assertion's failure text and hands it to the log; then it either writes the text to
 * stderr and aborts, returns quietly, or asks the user through the assertion dialog. Ignoring can
 * add a skip rule, a closure that compares chosen fields of later failures with this one. The
 * rules live in one process-wide list under its own lock, and each failure holds that lock from
 * the rule check until its choice has been acted on. Retry starts the system folder's just-in-time
 * debugger against this process when none is attached, and aborts if still none has attached.
 */
#include "kx/assert.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "kx/containers.h"
#include "kx/critical_section.h"
#include "kx/custom_win_dialog_box.h"
#include "kx/format.h"
#include "kx/utf8.h"
#include "kx_log/log.h"
#include "kx_log/log_flush.h"
#include "win32/debug.h"
#include "win32/processes.h"
#include "win32/stacktrace.h"
#include "win32/sync.h"

std::atomic<bool> kxAssert::no_window{false};
std::atomic<std::uint32_t> kxAssert::disabled{0};

namespace {

using SkipRule = std::function<bool(const kx::source_location_internal&, const std::string&, const std::string&)>;

struct SkipRules {
    kx::CriticalSection lock;
    kx::vector<SkipRule> rules;
};

SkipRules& skip_rules() {
    static SkipRules rules;
    return rules;
}

const std::u16string jit_debugger = u"vsjitdebugger.exe";

// `fields` is a mask: 1 for line and file, 2 for function, 4 for message and 8 for stack. A rule
// matches only when every chosen field is equal; for example, 5 matches the same file and line
// with the same message in any function. The strings are copied, so the rule does not rely on the
// location's pointers.
SkipRule make_rule(unsigned fields, const kx::source_location_internal& location, const std::string& message,
                   const std::string& stack) {
    std::string file = location.file, function = location.function;
    std::uint32_t line = location.line;
    // An unchosen message or stack is not kept, so a long stack is not copied into every rule.
    std::string kept_message = fields & 4 ? message : std::string();
    std::string kept_stack = fields & 8 ? stack : std::string();
    return [=](const kx::source_location_internal& other, const std::string& other_message,
               const std::string& other_stack) {
        if ((fields & 1) && (other.line != line || file != other.file))
            return false;
        if ((fields & 2) && function != other.function)
            return false;
        if ((fields & 4) && kept_message != other_message)
            return false;
        if ((fields & 8) && kept_stack != other_stack)
            return false;
        return true;
    };
}

// Returns false only when the command cannot be built or started; true does not mean a debugger
// attached.
bool launch_jit_debugger() {
    // The first call returns the buffer size the path needs, terminator included. The second
    // returns the length without it, and a length not below the buffer size means the path did not
    // fit.
    UINT size = GetSystemDirectoryW(nullptr, 0);
    if (size == 0)
        return false;
    std::u16string folder(size, u'\0');
    UINT length = GetSystemDirectoryW(folder.data(), size);
    if (length == 0 || length >= size)
        return false;
    folder.resize(length);
    std::string pid = std::to_string(GetCurrentProcessId());
    // The process id is digits only, so widening each char gives its UTF-16 text.
    std::u16string command = folder + u"\\" + jit_debugger + u" -p " + std::u16string(pid.begin(), pid.end());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    bool known = GetExitCodeProcess(process.hProcess, &code) && code != STILL_ACTIVE;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // When the launcher's exit code is known and is not 0x400B0, checks every 100 ms, at most 20
    // times (two seconds), for the debugger to appear.
    if (known && code != 0x400B0) {
        for (int i = 0; i < 20 && !IsDebuggerPresent(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

[[noreturn]] void stop_process() {
    std::abort();
}

// If no debugger is attached and the launch fails, a window says so; if still none is attached
// afterwards, the process aborts instead of breaking with no debugger.
void debug_break() {
    if (!IsDebuggerPresent() && !launch_jit_debugger()) {
        kx::vector<kx::MessageButton> buttons;
        buttons.push_back({u"&Ok", IDOK, true, 50, {}, true});
        auto text = u"Failed to launch debugger. Maybe, " + jit_debugger + u" is missing from system folder.";
        if (auto box = kx::make_message_window(u"Debug break failed!", 0.5, 0.5, text, buttons))
            box->run();
    }
    if (!IsDebuggerPresent())
        stop_process();
    DebugBreak();
}

}  // namespace

void kxAssert::helpers::assertImpl(const char* condition, const kx::source_location_internal& location,
                                   const char* format, ...) {
    std::string text = "Assertion failed!\n";
    text += "\nCondition: \"" + std::string(condition ? condition : "") + "\"";
    text += "\n\nFile: \"" + std::string(location.file ? location.file : "") + "\"";
    text += "\nLine: " + std::to_string(location.line);
    text += "\nFunction: \"" + std::string(location.function ? location.function : "") + "\"";

    std::string message;
    if (format) {
        // Tries a fixed buffer first. A longer message is formatted again into the reported length
        // plus one for the terminator, using the copied argument list because the first pass
        // consumed `args`.
        message.resize(4072);
        va_list args;
        va_start(args, format);
        va_list again;
        va_copy(again, args);
        int length = kx_vsnprintf(message.data(), message.size(), format, args);
        if (length >= static_cast<int>(message.size())) {
            message.resize(static_cast<std::size_t>(length) + 1);
            length = kx_vsnprintf(message.data(), message.size(), format, again);
        }
        va_end(again);
        va_end(args);
        // A negative length means formatting failed; otherwise the message is trimmed to its text,
        // so skip rules compare it without padding.
        if (length < 0)
            message = "Failed to create assertion message.";
        else
            message.resize(static_cast<std::size_t>(length));
        text += "\n\nMessage:\n\"" + message + "\"";
    }
    // Skips this routine's own frame: the stack starts where the assertion failed.
    std::string stack = win32stub::current_stacktrace(1, 65535);
    if (!stack.empty())
        text += "\n\nCallstack:\n" + stack;

    if (kx_log_flush("KXCORESTATIC", KX_LOG_ERROR))
        kx_log_printf("KXCORESTATIC", KX_LOG_ERROR, "%s", text.c_str());

    // The no-window switch takes precedence over `disabled`: the process stops even when
    // notifications are off.
    if (kxAssert::no_window.load()) {
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
        stop_process();
    }
    if (kxAssert::disabled.load() != 0)
        return;

    // Holding the lock through the window and the choice makes other failing threads wait, and it
    // keeps the push of a new rule from racing their checks.
    SkipRules& skip = skip_rules();
    std::lock_guard lock(skip.lock);
    for (const auto& rule : skip.rules)
        if (rule(location, message, stack))
            return;

    bool line_and_file = false, function = false, with_message = false, with_stack = false;
    std::string shown = "Assert notifications in Release build can be disabled by setting config variable "
                        "\"disableReleaseAssertNotifications\" to true.\n\n" +
                        text;
    // The message box is offered only with a format and the stack box only with a stack, so
    // otherwise their bits stay 0.
    auto box = kx::makeAssertDialog(u"Assertion failed!", utf8_to_wstring(shown), &line_and_file, &function,
                                    format ? &with_message : nullptr, stack.empty() ? nullptr : &with_stack);
    // If no dialog can be made, the choice counts as Abort.
    INT_PTR choice = box ? box->run() : IDABORT;
    switch (choice) {
    case IDRETRY:
        // Returns after the break, so the program can go on under the debugger.
        debug_break();
        return;
    case IDIGNORE: {
        unsigned fields = (line_and_file ? 1u : 0u) | (function ? 2u : 0u) | (with_message ? 4u : 0u) |
                          (with_stack ? 8u : 0u);
        // With no box ticked nothing is recorded, and only this one failure is ignored.
        if (fields)
            skip.rules.push_back(make_rule(fields, location, message, stack));
        return;
    }
    default:
        stop_process();
    }
}
