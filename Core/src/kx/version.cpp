/*
 * Formats a file's fixed version as four dotted numbers, or as a fixed internal string when none
 * can be read. get_app_version does this once for the running executable and keeps the text in a
 * function-local static.
 */
#include <cstdint>

#include "kx/containers.h"
#include "kx/format.h"
#include "kx/path.h"
#include "win32/modules.h"

void get_file_version(const char16_t* path, char* out, std::uint32_t size) {
    if (!out || size == 0)
        return;
    // A null or zero-size buffer is left untouched; a null path gives an empty string.
    if (!path) {
        out[0] = '\0';
        return;
    }
    DWORD handle = 0;
    DWORD bytes = GetFileVersionInfoSizeW(path, &handle);
    if (bytes != 0) {
        kx::vector<std::uint8_t> resource(bytes);
        void* value = nullptr;
        UINT length = 0;
        if (GetFileVersionInfoW(path, handle, bytes, resource.data()) &&
            VerQueryValueA(resource.data(), "\\", &value, &length) &&
            length >= sizeof(VS_FIXEDFILEINFO)) {
            const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
            // Each 32-bit half splits into high and low 16 bits; for example, dwFileVersionMS
            // 0x00020005 gives "2.5".
            kx_snprintf(out, size, "%d.%d.%d.%d", static_cast<int>(fixed->dwFileVersionMS >> 16),
                        static_cast<int>(fixed->dwFileVersionMS & 0xFFFF),
                        static_cast<int>(fixed->dwFileVersionLS >> 16),
                        static_cast<int>(fixed->dwFileVersionLS & 0xFFFF));
            return;
        }
    }
    // Reached when there is no version resource, it cannot be read, or the root block is shorter
    // than VS_FIXEDFILEINFO.
    kx_snprintf(out, size, "%d.%d.%d.INTERNAL", 2, 99, 0);
}

namespace {

struct AppVersion {
    char text[64] = {};
    AppVersion() {
        char16_t path[MAX_PATH];
        DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        // A cut path names some other file: treat it as having no version.
        get_file_version(length != 0 && length < MAX_PATH ? path : u"", text, sizeof text);
    }
};

}  // namespace

const char* get_app_version() {
    // The text is built on the first call only; C++ makes that initialisation thread-safe.
    static const AppVersion version;
    return version.text;
}
