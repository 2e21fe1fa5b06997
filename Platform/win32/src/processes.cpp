#include "win32/processes.h"

#include <unistd.h>

#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include "kernel_object.h"
#include "win32/errors.h"
#include "win32/testing/debug.h"
#include "win32/testing/processes.h"

namespace {

class LaunchedProcess final : public win32stub::KernelObject {
public:
    explicit LaunchedProcess(std::optional<DWORD> exit_code) : exit_code_(exit_code) {}
    DWORD wait(DWORD) override { return WAIT_OBJECT_0; }
    std::optional<DWORD> exit_code() const { return exit_code_; }

private:
    std::optional<DWORD> exit_code_;
};

// The thread handle of a launch: nothing to wait for, only to close.
class LaunchedThread final : public win32stub::KernelObject {
public:
    DWORD wait(DWORD) override { return WAIT_OBJECT_0; }
};

std::mutex state_mutex;
std::deque<win32stub::testing::LaunchAnswer> answers;
std::vector<std::u16string> launches;
std::u16string system_directory = u"C:\\Windows\\System32";

}  // namespace

extern "C" DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

extern "C" UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
    std::u16string folder;
    {
        std::lock_guard lock(state_mutex);
        folder = system_directory;
    }
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    if (!buffer || folder.size() + 1 > size)
        return static_cast<UINT>(folder.size() + 1);
    folder.copy(buffer, folder.size());
    buffer[folder.size()] = u'\0';
    return static_cast<UINT>(folder.size());
}

extern "C" BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, void*, void*, BOOL, DWORD, void*,
                               LPCWSTR, STARTUPINFOW*, PROCESS_INFORMATION* processInformation) {
    win32stub::testing::LaunchAnswer answer;
    answer.starts = false;
    {
        std::lock_guard lock(state_mutex);
        launches.push_back(commandLine ? commandLine : applicationName ? applicationName : u"");
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
    }
    if (!answer.starts || !processInformation) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (answer.attaches_debugger)
        win32stub::testing::set_debugger_present(true);
    static DWORD next_id = 1000;
    processInformation->hProcess = win32stub::to_handle(new LaunchedProcess(answer.exit_code));
    processInformation->hThread = win32stub::to_handle(new LaunchedThread());
    processInformation->dwProcessId = ++next_id;
    processInformation->dwThreadId = ++next_id;
    return TRUE;
}

extern "C" BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode) {
    auto* launched = win32stub::object_from_handle<LaunchedProcess>(process);
    if (!launched || !exitCode)
        return FALSE;
    if (!launched->exit_code()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    *exitCode = *launched->exit_code();
    return TRUE;
}

namespace win32stub::testing {

void script_launches(std::vector<LaunchAnswer> scripted) {
    std::lock_guard lock(state_mutex);
    answers.assign(scripted.begin(), scripted.end());
}

std::vector<std::u16string> take_launches() {
    std::lock_guard lock(state_mutex);
    return std::exchange(launches, {});
}

void set_system_directory(std::u16string folder) {
    std::lock_guard lock(state_mutex);
    system_directory = std::move(folder);
}

}  // namespace win32stub::testing
