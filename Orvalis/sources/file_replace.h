// Puts a finished model file on disk so that the target only ever holds the earlier file or the whole new one:
// the bytes go to a temporary file beside the target, which replaces the target once written and closed. When any
// step fails the target is left as it was and the temporary file is removed. Failures are logged by the file layer
// unless silent; virtual file system paths give false without a message. Any thread.
#pragma once

#include <cstdint>

namespace model {

bool writeFileReplacing(const char* path, const void* data, std::uint64_t size, bool silent);

}  // namespace model
