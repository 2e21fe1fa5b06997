// The C runtime's aligned heap blocks. `alignment` must be a power of two. _aligned_realloc keeps the old
// block valid when it fails (null result); a size of 0 frees the block and returns null.
#pragma once

#include <cstddef>

#include "win32/types.h"

extern "C" {
WIN32STUB_API void* _aligned_malloc(std::size_t size, std::size_t alignment);
WIN32STUB_API void* _aligned_realloc(void* block, std::size_t size, std::size_t alignment);
WIN32STUB_API void _aligned_free(void* block);
}
