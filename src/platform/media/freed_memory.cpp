#include "platform/media/freed_memory.h"

#include <QThreadPool>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void returnFreedMemoryToTheSystem() {
#if defined(__GLIBC__)
    // It walks every heap under its lock: milliseconds, not for the UI thread.
    QThreadPool::globalInstance()->start([] { malloc_trim(0); });
#endif
}
