#include "platform/browser/script_confinement.h"

#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace script_confinement {

namespace {

void setLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}

// The address space in use now, from the kernel's account; a generous guess
// when it cannot be read.
rlim_t addressSpaceInUse() {
    FILE* status = std::fopen("/proc/self/status", "r");
    rlim_t kib = 512 * 1024;
    if (!status) return kib * 1024;
    char line[256];
    while (std::fgets(line, sizeof line, status)) {
        unsigned long value = 0;
        if (std::sscanf(line, "VmSize: %lu kB", &value) == 1) {
            kib = value;
            break;
        }
    }
    std::fclose(status);
    return kib * 1024;
}

void closeInheritedDescriptors() {
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3u, ~0u, 0u) == 0) return;
#endif
    const long most = std::min(sysconf(_SC_OPEN_MAX), 65536L);
    for (long fd = 3; fd < most; ++fd) close(int(fd));
}

}  // namespace

Walls confine(long parentPid, int timeLimitMs) {
    Walls walls;
    // Dies with the program, even when the program is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parentPid) return walls;
    walls.parentAlive = true;

    // A new, empty network namespace has no interfaces but a downed loopback.
    // Unprivileged users reach it through a user namespace, which the kernel
    // grants only to a single-threaded process: this runs before any thread.
    walls.ownNetwork = unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0;

    // The program's descriptors (its lock file, sockets, the display) are not
    // the script's business.
    closeInheritedDescriptors();
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);

    // Each thread's malloc arena reserves 64 MiB of address space; two arenas
    // keep the reserve small against the address-space limit.
    mallopt(M_ARENA_MAX, 2);
    const rlim_t addressSpace = addressSpaceInUse() + kScriptAddressSpaceBytes;
    setLimit(RLIMIT_AS, addressSpace, addressSpace);
    const rlim_t cpuSeconds = cpuLimitSeconds(timeLimitMs);
    setLimit(RLIMIT_CPU, cpuSeconds, cpuSeconds + 1);
    setLimit(RLIMIT_CORE, 0, 0);
    setLimit(RLIMIT_NOFILE, 16, 16);
    return walls;
}

void forbidFileWrites() {
    signal(SIGXFSZ, SIG_IGN);
    setLimit(RLIMIT_FSIZE, 0, 0);
}

}  // namespace script_confinement
