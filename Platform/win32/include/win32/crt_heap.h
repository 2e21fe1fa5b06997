// The C runtime's heap queries.
#pragma once

#include "win32/types.h"

extern "C" {
// Bytes usable in a block from malloc/realloc (the heap's size of it); 0 for null.
WIN32STUB_API SIZE_T _msize(void* block);
}
