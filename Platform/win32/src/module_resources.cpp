#include "module_resources.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "win32/errors.h"
#include "win32/testing/dialogs.h"

namespace win32stub {
namespace {

struct ModuleResources {
    std::map<WORD, std::vector<std::uint8_t>> dialogs;
    std::map<UINT, std::u16string> strings;  // node-based: texts stay put for the read-only pointer form
};

std::mutex resources_mutex;
std::map<HINSTANCE, ModuleResources> modules;

}  // namespace

void register_string_resources(HINSTANCE module, std::span<const StringResource> strings) {
    std::lock_guard lock(resources_mutex);
    auto& table = modules[module].strings;
    for (const auto& string : strings)
        table[string.id] = std::u16string(string.text);
}

bool register_dialog_resource(HINSTANCE module, WORD id, std::span<const std::uint8_t> bytes) {
    auto parsed = testing::parse_dialog_template(bytes);
    if (!parsed)
        return false;
    std::lock_guard lock(resources_mutex);
    modules[module].dialogs[id].assign(bytes.begin(), bytes.begin() + parsed->byte_size);
    return true;
}

void forget_module_resources(HINSTANCE module) {
    std::lock_guard lock(resources_mutex);
    modules.erase(module);
}

std::optional<std::vector<std::uint8_t>> dialog_resource(HINSTANCE module, LPCWSTR name) {
    std::lock_guard lock(resources_mutex);
    auto found = modules.find(module);
    if (found == modules.end() || found->second.dialogs.empty()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return std::nullopt;
    }
    // Templates are registered by number only; a named resource is never found.
    auto dialog = IS_INTRESOURCE(name) ? found->second.dialogs.find(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name)))
                                       : found->second.dialogs.end();
    if (dialog == found->second.dialogs.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return std::nullopt;
    }
    return dialog->second;
}

}  // namespace win32stub

extern "C" int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity) {
    if (!buffer || capacity < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::lock_guard lock(win32stub::resources_mutex);
    auto module = win32stub::modules.find(instance);
    if (module == win32stub::modules.end() || module->second.strings.empty()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        if (capacity > 0)
            buffer[0] = u'\0';
        return 0;
    }
    auto found = module->second.strings.find(id);
    if (found == module->second.strings.end()) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        if (capacity > 0)
            buffer[0] = u'\0';
        return 0;
    }
    const std::u16string& text = found->second;
    if (capacity == 0) {
        *reinterpret_cast<LPCWSTR*>(buffer) = text.data();
        return static_cast<int>(text.size());
    }
    std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(capacity) - 1);
    std::copy_n(text.data(), n, buffer);
    buffer[n] = u'\0';
    return static_cast<int>(n);
}
