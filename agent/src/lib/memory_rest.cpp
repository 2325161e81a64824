#include "lib/memory_rest.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qiro::agent {

void limitHeapKeeping() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    mallopt(M_ARENA_MAX, 2);
#endif
}

void giveBackFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace qiro::agent
