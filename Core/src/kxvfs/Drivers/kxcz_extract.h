// Whole-member extraction from a KXCZ archive: the member's content in one memory buffer, read with one positional
// read and, for a zstd member, decompressed in one call with a context reused through a process-wide lock-free
// queue. Safe on any thread; each call uses its own buffer.
#pragma once

#include <cstdint>

#include "kx/buffer.h"
#include "kxvfs/Drivers/kxcz_format.h"
#include "kxvfs/overlapped_file.h"

namespace kxvfs {

// The content, in `buffer` when it holds a kx::MemBuffer (taken out of it) or in a new one; null when the member
// cannot be extracted. A member whose bytes lie beyond the archive's `archive_size`, or whose sizes overflow, is
// refused with "Can't extract file %s."; so is a frame whose header does not give the member's size. A failed
// decompression logs "Can't decompress file %s.". A short read gives null without a message.
kx::BufferPtr extract_kxcz_member(OverlappedFile& archive, std::uint64_t archive_size, const KXCZRecord& record,
                                  const char* name, kx::BufferPtr& buffer);

}  // namespace kxvfs
