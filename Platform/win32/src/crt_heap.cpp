#include "win32/crt_heap.h"

#include <malloc.h>

extern "C" SIZE_T _msize(void* block) {
    return block ? malloc_usable_size(block) : 0;
}
