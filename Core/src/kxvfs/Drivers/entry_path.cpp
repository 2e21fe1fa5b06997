#include "kxvfs/Drivers/entry_path.h"

#include "kx/path.h"
#include "kx/utf8.h"

namespace kxvfs {

namespace {
bool is_separator(char c) {
    return c == '/' || c == '\\';
}
}  // namespace

std::string join_path(std::string_view directory, std::string_view name) {
    std::string out(directory);
    // The slash is added only when neither side brings one: ("data", "a.txt") gives "data/a.txt",
    // ("data/", "a.txt") gives "data/a.txt", and ("", "a.txt") gives "a.txt".
    if (!directory.empty() && !is_separator(directory.back()) && !name.empty() && !is_separator(name.front()))
        out += '/';
    out.append(name);
    return out;
}

std::string normalized_keep_case(std::string_view path) {
    std::string out;
    normalize_path(path, out, false);
    return out;
}

void strip_trailing_separators(std::string& text) {
    std::size_t end = text.size();
    while (end > 0 && is_separator(text[end - 1]))
        --end;
    // A text of separators only, such as "/", keeps them all, because end reaches 0 and nothing is
    // resized.
    if (end > 0)
        text.resize(end);
}

EntryPath make_entry_path(std::string_view mount_point, std::string_view name, bool directory) {
    EntryPath out;
    out.path = normalized_keep_case(join_path(mount_point, name));
    if (directory)
        strip_trailing_separators(out.path);
    // The key is taken after the directory's separators are gone, so a folder and the same folder
    // written with a trailing slash get one key.
    out.key = utf8_tolower(out.path.c_str());
    return out;
}

bool name_leaves_mount_point(std::string_view name) {
    // The name is appended below the mount point whether or not it starts with a separator.
    while (!name.empty() && is_separator(name.front()))
        name.remove_prefix(1);
    std::string relative = normalized_keep_case(name);
    // Only a leading ".." segment counts: "../a" and ".." are true, while "a/.." is false.
    return relative == ".." || relative.starts_with("../");
}

}  // namespace kxvfs
