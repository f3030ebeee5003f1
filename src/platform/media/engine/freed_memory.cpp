#include "platform/media/engine/freed_memory.h"

#include <QThreadPool>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnFreedMemoryToTheSystem() {
#if defined(__GLIBC__)
    // It walks every heap under its lock: milliseconds, not for the UI thread.
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}

void limitThreadHeaps() {
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] { mallopt(M_ARENA_MAX, 1); });
#endif
}
