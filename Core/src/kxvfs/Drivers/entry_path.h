// How drivers name their entries: the mount point joined with the entry's name and normalised with case kept (the
// path), and that path lower-cased (the key, what lookups compare). Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace kxvfs {

// A '/' only between a non-empty text that does not end in a separator and a non-empty name that does not start
// with one.
std::string join_path(std::string_view directory, std::string_view name);
std::string normalized_keep_case(std::string_view path);
// Drops trailing '/' and '\' unless the text is made only of them.
void strip_trailing_separators(std::string& text);

struct EntryPath {
    std::string path;
    std::string key;
};
// Directories lose their trailing separators before the key is made.
EntryPath make_entry_path(std::string_view mount_point, std::string_view name, bool directory);

// True when a name taken from outside input (an archive member) would place its entry above the mount point,
// through ".." segments that normalisation cannot fold away.
bool name_leaves_mount_point(std::string_view name);

}  // namespace kxvfs
