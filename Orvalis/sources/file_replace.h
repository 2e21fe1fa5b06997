// Puts a finished model file on disk so that the target only ever holds the earlier file or the whole new one:
// the bytes go to a temporary file beside the target, which replaces the target once written and closed. When any
// step fails the target is left as it was and the temporary file is removed. A link is followed: the file it leads
// to is replaced and the link kept. A file replaced keeps its permissions (and its owner and group where the
// process may set them). A device or a pipe takes the bytes in place. Failures are logged by the file layer unless
// silent; virtual file system paths give false without a message. Any thread.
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
