#include "lib/memory_rest.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qiro::agent {

void limitHeapKeeping() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // Enough for each of the agent's threads to have its own: with two, the
    // local server's threads, the intake and the commits took turns at one
    // arena's lock, a fifth of the agent's time under a burst of jobs. Each
    // arena keeps a little free memory at rest (about 0.3 MB in all).
    mallopt(M_ARENA_MAX, 16);
#endif
}

void giveBackFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace qiro::agent
