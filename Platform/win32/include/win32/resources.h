// Module resources: the dialog templates and string tables a module compiles in and registers under its module
// handle (the handle DllMain receives). Lookups answer from what was registered under exactly that handle;
// a module that registered nothing of a kind fails with ERROR_RESOURCE_TYPE_NOT_FOUND, a missing id with
// ERROR_RESOURCE_NAME_NOT_FOUND. Registration copies its input. Thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "win32/modules.h"
#include "win32/types.h"

inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

inline bool IS_INTRESOURCE(LPCWSTR name) {
    return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0;
}
inline LPCWSTR MAKEINTRESOURCEW(WORD id) {
    return reinterpret_cast<LPCWSTR>(static_cast<ULONG_PTR>(id));
}

extern "C" {
// Copies string `id` into `buffer`, cut to capacity - 1 units and terminated; returns the units copied, 0 when
// there is no such string. A capacity of 0 stores a read-only pointer to the text (not terminated, valid until
// the module's resources are forgotten) in *(LPCWSTR*)buffer and returns its length.
WIN32STUB_API int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int capacity);
}

namespace win32stub {

struct StringResource {
    UINT id;
    std::u16string_view text;
};

// Adds (or replaces) strings of the module's string table.
WIN32STUB_API void register_string_resources(HINSTANCE module, std::span<const StringResource> strings);
// Adds (or replaces) dialog template `id`, an extended template (see DialogTemplateBuilder); false, and nothing
// registered, when the bytes are no complete extended template.
WIN32STUB_API bool register_dialog_resource(HINSTANCE module, WORD id, std::span<const std::uint8_t> bytes);
// Drops everything registered under the handle (a module does this when it is unloaded).
WIN32STUB_API void forget_module_resources(HINSTANCE module);

}  // namespace win32stub
