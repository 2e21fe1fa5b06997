#include "win32/modules.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "file_system.h"
#include "win32/errors.h"
#include "win32/testing/modules.h"

namespace {

constexpr DWORD fixed_info_signature = 0xFEEF04BD;

// The block GetFileVersionInfoW writes: the start of a version resource, then its fixed information.
struct VersionBlock {
    WORD length;
    WORD value_length;
    WORD type;
    char16_t key[16];  // "VS_VERSION_INFO"
    WORD padding;
    VS_FIXEDFILEINFO fixed;
};

std::mutex versions_mutex;
std::map<std::string, VS_FIXEDFILEINFO> versions;  // by canonical POSIX path

// Modules loaded through LoadLibraryW, by load address.
struct Loaded {
    void* handle;
    int loads;
};
std::mutex loaded_mutex;
std::map<HMODULE, Loaded> loaded;

std::string canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string program_path() {
    return canonical("/proc/self/exe");
}

// The POSIX path of the module containing `address`; the program when dladdr names no file of its own.
std::string module_path(const void* address) {
    Dl_info info{};
    if (address && dladdr(address, &info) && info.dli_fname && info.dli_fname[0]) {
        std::string path = canonical(info.dli_fname);
        if (!path.empty())
            return path;
    }
    return program_path();
}

bool version_of(LPCWSTR path, VS_FIXEDFILEINFO& fixed) {
    win32stub::Resolved resolved;
    if (!path || !win32stub::resolve(path, resolved))
        return false;
    struct stat st;
    if (stat(resolved.posix.c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::lock_guard lock(versions_mutex);
    auto found = versions.find(canonical(resolved.posix));
    if (found == versions.end()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return false;
    }
    fixed = found->second;
    return true;
}

}  // namespace

void win32stub::register_version_resource(const void* address_in_module, WORD major, WORD minor, WORD build,
                                          WORD revision) {
    VS_FIXEDFILEINFO fixed{};
    fixed.dwSignature = fixed_info_signature;
    fixed.dwStrucVersion = 0x00010000;
    fixed.dwFileVersionMS = fixed.dwProductVersionMS = (DWORD{major} << 16) | minor;
    fixed.dwFileVersionLS = fixed.dwProductVersionLS = (DWORD{build} << 16) | revision;
    std::lock_guard lock(versions_mutex);
    versions[module_path(address_in_module)] = fixed;
}

void win32stub::testing::forget_version_resources() {
    std::lock_guard lock(versions_mutex);
    versions.clear();
}

extern "C" DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    std::u16string path = win32stub::drive_form(module ? module_path(module) : program_path());
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() >= size) {
        path.copy(buffer, size - 1);
        buffer[size - 1] = u'\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    path.copy(buffer, path.size());
    buffer[path.size()] = u'\0';
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(path.size());
}

extern "C" DWORD GetFileVersionInfoSizeW(LPCWSTR path, DWORD* handle) {
    if (handle)
        *handle = 0;
    VS_FIXEDFILEINFO fixed;
    return version_of(path, fixed) ? static_cast<DWORD>(sizeof(VersionBlock)) : 0;
}

extern "C" BOOL GetFileVersionInfoW(LPCWSTR path, DWORD, DWORD size, LPVOID data) {
    VS_FIXEDFILEINFO fixed;
    if (!data || !version_of(path, fixed))
        return FALSE;
    if (size < sizeof(VersionBlock)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    VersionBlock block{};
    block.length = sizeof(VersionBlock);
    block.value_length = sizeof(VS_FIXEDFILEINFO);
    std::memcpy(block.key, u"VS_VERSION_INFO", sizeof(u"VS_VERSION_INFO"));
    block.fixed = fixed;
    std::memcpy(data, &block, sizeof block);
    return TRUE;
}

extern "C" BOOL VerQueryValueA(LPCVOID data, LPCSTR subBlock, LPVOID* value, UINT* length) {
    if (!data || !subBlock || !value || std::strcmp(subBlock, "\\") != 0)
        return FALSE;
    auto* block = static_cast<const VersionBlock*>(data);
    if (block->fixed.dwSignature != fixed_info_signature)
        return FALSE;
    *value = const_cast<VS_FIXEDFILEINFO*>(&block->fixed);
    if (length)
        *length = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
}

extern "C" HMODULE LoadLibraryW(LPCWSTR path) {
    win32stub::Resolved resolved;
    if (!path || !win32stub::resolve(path, resolved)) {
        if (GetLastError() != ERROR_FILENAME_EXCED_RANGE)
            SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    struct stat st;
    if (stat(resolved.posix.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* handle = dlopen(resolved.posix.c_str(), RTLD_NOW | RTLD_LOCAL);
    link_map* map = nullptr;
    if (handle && (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || map->l_addr == 0)) {
        dlclose(handle);
        handle = nullptr;
    }
    if (!handle) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    auto module = reinterpret_cast<HMODULE>(map->l_addr);
    std::lock_guard lock(loaded_mutex);
    auto [entry, added] = loaded.try_emplace(module, Loaded{handle, 0});
    ++entry->second.loads;
    return module;
}

extern "C" FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
    void* handle = nullptr;
    {
        std::lock_guard lock(loaded_mutex);
        auto found = loaded.find(module);
        if (found != loaded.end())
            handle = found->second.handle;
    }
    if (!handle || !name) {
        SetLastError(handle ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    void* symbol = dlsym(handle, name);
    if (!symbol) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

extern "C" BOOL FreeLibrary(HMODULE module) {
    std::lock_guard lock(loaded_mutex);
    auto found = loaded.find(module);
    if (found == loaded.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    dlclose(found->second.handle);
    if (--found->second.loads == 0)
        loaded.erase(found);
    return TRUE;
}
