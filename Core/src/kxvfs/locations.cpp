/*
 * Keeps the process-wide list of named locations in a vector guarded by a critical section, and
 * implements the C path functions over it. These are the constant folder names; adding, removing
 * and listing locations together with the OS drives; textual normalisation into a caller's buffer;
 * and absolute-path conversion with a case-folded prefix test. UTF-16 from the OS helpers is
 * converted to UTF-8 and cut to the room given.
 */
#include "kxvfs/locations.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kx/critical_section.h"
#include "kx/utf8.h"
#include "kxvfs/os_files.h"

namespace {

struct Locations {
    kx::CriticalSection lock{0};
    std::vector<std::pair<std::string, std::string>> entries;
};

Locations& locations() {
    static Locations instance;
    return instance;
}
// Built with the module, so that every thread finds the lock made.
Locations& locations_at_load = locations();

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

void append(VFS_PathBuffer* out, std::string_view text) {
    // Keeps one byte for the NUL: with capacity 8 and length 5, at most 2 bytes are added.
    std::uint64_t room = out->capacity - 1 - out->length;
    std::uint64_t n = std::min<std::uint64_t>(room, text.size());
    std::memcpy(out->data + out->length, text.data(), n);
    out->length += n;
    out->data[out->length] = 0;
}

// Cuts UTF-8 made from 16-bit text to 255 bytes, NUL-terminated.
void to_utf8_255(std::u16string_view text, char (&out)[256]) {
    // Writes at most 255 bytes, so out[255] is free for the terminator.
    kx::utf8_result r = utf16_to_utf8(out, out + 255, text);
    out[r.written] = 0;
}

}  // namespace

extern "C" {

const char* VFS_get_current_dir() {
    return "./";
}

const char* VFS_get_write_dir() {
    return "./";
}

const char* VFS_get_temp_dir() {
    return "./Temp/";
}

int VFS_add_location(const VFS_LocationInfo* location) {
    Locations& all = locations();
    std::lock_guard guard(all.lock);
    // A linear scan with exact, case-sensitive comparison.
    for (const auto& entry : all.entries)
        if (entry.first == location->name)
            return 0;
    all.entries.emplace_back(location->name, location->path);
    return 1;
}

int VFS_del_location(const char* name) {
    Locations& all = locations();
    std::lock_guard guard(all.lock);
    auto it = std::find_if(all.entries.begin(), all.entries.end(), [name](const auto& e) { return e.first == name; });
    if (it == all.entries.end())
        return 0;
    all.entries.erase(it);
    return 1;
}

void VFS_get_locations(VFS_LocationCallback callback, void* context) {
    Locations& all = locations();
    std::lock_guard guard(all.lock);
    for (const auto& [name, path] : all.entries) {
        VFS_LocationInfo info{name.c_str(), path.c_str()};
        callback(context, &info);
    }
    // Drives follow the named locations. Their names are built in stack buffers, so the pointers
    // passed to the callback are valid only during that call.
    kxvfs::os_logical_drives([&](std::u16string_view display, std::u16string_view root) {
        char name[256], path[256];
        to_utf8_255(display, name);
        to_utf8_255(root, path);
        VFS_LocationInfo info{name, path};
        callback(context, &info);
    });
}

void VFS_path_normalize(VFS_PathBuffer* out, std::string_view path) {
    out->length = 0;
    out->data[0] = 0;
    std::uint64_t base = 0;
    // Example: "\a\.\b//c\" gives "/a/b/c/". The root "/" sets base to 1, a, b and c are appended,
    // "." is dropped, and the trailing separator adds the last "/".
    if (!path.empty() && is_separator(path.front())) {
        append(out, "/");
        base = 1;
    }
    std::size_t i = 0;
    while (i < path.size()) {
        while (i < path.size() && is_separator(path[i]))
            ++i;
        std::size_t start = i;
        while (i < path.size() && !is_separator(path[i]))
            ++i;
        std::string_view segment = path.substr(start, i - start);
        if (segment.empty() || segment == ".")
            continue;
        // A slash goes between segments only after the first one, so the root slash is not
        // doubled.
        if (out->length > base)
            append(out, "/");
        append(out, segment);
    }
    // The trailing slash is added only when some segment was written, so "/" alone stays "/".
    if (!path.empty() && is_separator(path.back()) && out->length > base)
        append(out, "/");
}

int VFS_path_getreal(char* out, std::uint64_t size, const char* path) {
    if (size == 0)
        return 0;
    out[0] = 0;
    return kxvfs::os_full_path(path ? path : "", [&](std::u16string_view full) {
               // One byte of size is kept for the NUL.
               kx::utf8_result r = utf16_to_utf8(out, out + (size - 1), full);
               out[r.written] = 0;
           })
               ? 1
               : 0;
}

int VFS_path_is_inside(const char* folder, const char* path) {
    char real_folder[256], real_path[256];
    if (!VFS_path_getreal(real_folder, sizeof real_folder, folder) ||
        !VFS_path_getreal(real_path, sizeof real_path, path))
        return 0;
    char folded_folder[256], folded_path[256];
    // Both paths are case-folded into 256-byte buffers and compared as byte prefixes, so
    // "C:\Data\" contains "c:\data\x.txt".
    kx::utf8_result f = kx::transform_utf8(folded_folder, folded_folder + 256, real_folder, simple_case_fold);
    kx::utf8_result p = kx::transform_utf8(folded_path, folded_path + 256, real_path, simple_case_fold);
    return p.written >= f.written && std::memcmp(folded_path, folded_folder, f.written) == 0 ? 1 : 0;
}

}  // extern "C"
