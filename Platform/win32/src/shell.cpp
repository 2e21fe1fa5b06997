#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>

#include "file_system.h"
#include "win32/files.h"
#include "win32/shell.h"
#include "win32/testing/shell.h"

using namespace win32stub;

extern "C" {
const IID IID_IUnknown = {0x6b0c1a00, 0x51d2, 0x4c3e, {0x9a, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const CLSID CLSID_FileOperation = {0x6b0c1a00, 0x51d2, 0x4c3e, {0x9a, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};
const IID IID_IFileOperation = {0x6b0c1a00, 0x51d2, 0x4c3e, {0x9a, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}};
const IID IID_IShellItem = {0x6b0c1a00, 0x51d2, 0x4c3e, {0x9a, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}};
}

namespace {

std::mutex shell_mutex;
std::vector<win32stub::testing::ShellExecuteCall> shell_calls;
INT_PTR shell_result = 42;
std::string trash_home;

thread_local int com_initialised = 0;

std::u16string text_or_empty(LPCWSTR text) {
    return text ? std::u16string(text) : std::u16string();
}

std::string data_home() {
    {
        std::lock_guard lock(shell_mutex);
        if (!trash_home.empty())
            return trash_home;
    }
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/") + "/.local/share";
}

bool make_folders(const std::string& path) {
    for (std::size_t i = 1; i <= path.size(); ++i)
        if (i == path.size() || path[i] == '/') {
            std::string part = path.substr(0, i);
            if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    return true;
}

std::string percent_encoded(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
            out += {'%', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

// Moves the item into <data home>/Trash/files under a free name and records where it came from in .../info.
HRESULT move_to_trash(const std::string& posix) {
    struct stat st;
    if (lstat(posix.c_str(), &st) != 0)
        return HRESULT_FROM_WIN32(error_from_errno(errno, posix));
    if (delete_blocked(key_of(st)))
        return HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION);
    std::string trash = data_home() + "/Trash";
    if (!make_folders(trash + "/files") || !make_folders(trash + "/info"))
        return HRESULT_FROM_WIN32(error_from_errno(errno, trash));

    std::string base = posix.substr(posix.find_last_of('/') + 1);
    std::string name, info;
    int fd = -1;
    for (int n = 1; fd < 0 && n < 10000; ++n) {
        name = n == 1 ? base : base + "." + std::to_string(n);
        info = trash + "/info/" + name + ".trashinfo";
        fd = open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return HRESULT_FROM_WIN32(error_from_errno(errno, info));
    }
    if (fd < 0)
        return HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    std::string text = "[Trash Info]\nPath=" + percent_encoded(posix) + "\nDeletionDate=" + date + "\n";
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    if (!written || rename(posix.c_str(), (trash + "/files/" + name).c_str()) != 0) {
        int error = written ? errno : EIO;
        unlink(info.c_str());
        return HRESULT_FROM_WIN32(error_from_errno(error, posix));
    }
    return S_OK;
}

// The IUnknown part every object of this stand-in shares: one interface besides IUnknown, an atomic count.
template <class Interface, const IID& InterfaceId>
class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (iid == IID_IUnknown || iid == InterfaceId) {
            AddRef();
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++count_; }
    ULONG Release() override {
        ULONG left = --count_;
        if (!left)
            delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> count_{1};
};

class ShellItem final : public ComObject<IShellItem, IID_IShellItem> {
public:
    explicit ShellItem(std::string posix) : posix(std::move(posix)) {}
    const std::string posix;
};

class FileOperation final : public ComObject<IFileOperation, IID_IFileOperation> {
public:
    HRESULT SetOperationFlags(DWORD flags) override {
        flags_ = flags;
        return S_OK;
    }
    HRESULT DeleteItem(IShellItem* item, IUnknown* sink) override {
        if (!item || sink)
            return E_INVALIDARG;
        pending_.push_back(static_cast<ShellItem*>(item)->posix);
        return S_OK;
    }
    HRESULT PerformOperations() override {
        std::vector<std::string> items = std::move(pending_);
        pending_.clear();
        for (const std::string& posix : items) {
            if (!(flags_ & FOF_ALLOWUNDO))
                return E_NOTIMPL;
            if (HRESULT hr = move_to_trash(posix); FAILED(hr))
                return hr;
        }
        return S_OK;
    }
    HRESULT GetAnyOperationsAborted(BOOL* aborted) override {
        if (!aborted)
            return E_POINTER;
        *aborted = FALSE;
        return S_OK;
    }

private:
    DWORD flags_ = 0;
    std::vector<std::string> pending_;
};

}  // namespace

namespace win32stub::testing {

std::vector<ShellExecuteCall> shell_execute_calls() {
    std::lock_guard lock(shell_mutex);
    return shell_calls;
}

void clear_shell_execute_calls() {
    std::lock_guard lock(shell_mutex);
    shell_calls.clear();
}

void set_shell_execute_result(INT_PTR result) {
    std::lock_guard lock(shell_mutex);
    shell_result = result;
}

void set_trash_data_home(const std::string& folder) {
    std::lock_guard lock(shell_mutex);
    trash_home = folder;
}

}  // namespace win32stub::testing

extern "C" HINSTANCE ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                                   INT show) {
    std::lock_guard lock(shell_mutex);
    shell_calls.push_back(
        {text_or_empty(operation), text_or_empty(file), text_or_empty(parameters), text_or_empty(directory), show});
    return reinterpret_cast<HINSTANCE>(shell_result);
}

extern "C" HRESULT CoInitializeEx(void*, DWORD) {
    return com_initialised++ ? S_FALSE : S_OK;
}

extern "C" void CoUninitialize() {
    if (com_initialised > 0)
        --com_initialised;
}

extern "C" HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!com_initialised)
        return CO_E_NOTINITIALIZED;
    if (!(clsid == CLSID_FileOperation) || outer)
        return REGDB_E_CLASSNOTREG;
    auto* operation = new FileOperation;
    HRESULT hr = operation->QueryInterface(iid, object);
    operation->Release();
    return hr;
}

extern "C" HRESULT SHCreateItemFromParsingName(LPCWSTR path, void*, REFIID iid, void** item) {
    if (!item)
        return E_POINTER;
    *item = nullptr;
    Resolved target;
    if (!path || !resolve(path, target))
        return HRESULT_FROM_WIN32(path ? GetLastError() : ERROR_INVALID_PARAMETER);
    struct stat st;
    if (lstat(target.posix.c_str(), &st) != 0)
        return HRESULT_FROM_WIN32(error_from_errno(errno, target.posix));
    auto* shell_item = new ShellItem(target.posix);
    HRESULT hr = shell_item->QueryInterface(iid, item);
    shell_item->Release();
    return hr;
}
