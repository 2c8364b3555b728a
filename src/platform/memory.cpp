// Allocator settings of the process.
#include "platform/memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void return_large_blocks_when_freed() {
#if defined(__GLIBC__)
    // glibc raises its threshold for mapping a block to the size of each mapped block freed, so
    // after the first picture every later one lands in the heap, which seldom shrinks. A fixed
    // threshold keeps it where it starts.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

void return_free_heap_pages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace platform
