// Puts a finished model file on disk so that the target only ever holds the earlier file or the whole new one. What
// the path names is looked at once, at the start, through one handle: the file itself (links followed) and its
// owner, group and permissions. The bytes go to a temporary file beside that file that only its owner may open, which
// takes those permissions (and the owner and group where the process may set them; a new file: the folder's default)
// through its own handle, is flushed to disk and closed, each step checked, and then replaces the target. When any
// step fails the target is left as it was and the temporary file is removed by its exact name. A link is followed:
// the file it leads to is replaced and the link kept. A device or a pipe takes the bytes in place. Failures are logged
// by the file layer unless silent; virtual file system paths give false without a message. Any thread.
#pragma once

#include <cstdint>

namespace model {

bool writeFileReplacing(const char* path, const void* data, std::uint64_t size, bool silent);

namespace testing {

// Where the temporary names' random part comes from (null: the system's random source). Returns the previous one.
using TemporaryNameSource = std::uint64_t (*)();
TemporaryNameSource setTemporaryNameSource(TemporaryNameSource source);

}  // namespace testing

}  // namespace model
