#include "db/thread_niceness.h"

#include <cerrno>

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace qiro::agent {

void yieldToTheIntake() {
#if defined(__linux__)
    // On Linux a thread's nice value is its own: this leaves the others be.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int current = ::getpriority(PRIO_PROCESS, tid);
    if (errno == 0 && current < kBackgroundNiceness) ::setpriority(PRIO_PROCESS, tid, kBackgroundNiceness);
#elif defined(_WIN32)
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#endif
}

} // namespace qiro::agent
