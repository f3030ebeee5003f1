// The script helper's system call filter (see script_confinement.h).
#include <fcntl.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <string>

#include "platform/browser/script_confinement.h"

namespace script_confinement {

namespace {

// Builds the filter; calls are named, so an architecture that lacks one of
// them simply has no rule for it.
class CallFilter {
public:
    CallFilter() : ctx_(seccomp_init(SCMP_ACT_ERRNO(EPERM))) {}
    ~CallFilter() {
        if (ctx_) seccomp_release(ctx_);
    }
    CallFilter(const CallFilter&) = delete;
    CallFilter& operator=(const CallFilter&) = delete;

    bool valid() const { return ctx_ != nullptr; }

    // calls: names separated by blanks, each with no condition.
    void all(uint32_t action, const char* calls) {
        const std::string names(calls);
        size_t start = 0;
        while (start < names.size()) {
            size_t end = names.find(' ', start);
            if (end == std::string::npos) end = names.size();
            if (end > start) add(action, names.substr(start, end - start).c_str(), {});
            start = end + 1;
        }
    }
    void add(uint32_t action, const char* call, std::initializer_list<scmp_arg_cmp> args) {
        const int number = seccomp_syscall_resolve_name(call);
        if (number == __NR_SCMP_ERROR) return;
        seccomp_rule_add_array(ctx_, action, number, unsigned(args.size()), args.begin());
    }
    bool load() { return seccomp_load(ctx_) == 0; }

private:
    scmp_filter_ctx ctx_;
};

// Computing, memory, threads, time, signal handling, reading, leaving.
constexpr const char* kEngineCalls =
    "read readv pread64 preadv lseek close fstat newfstatat statx stat lstat access faccessat "
    "faccessat2 readlink readlinkat getdents64 fcntl dup mmap munmap mprotect mremap madvise "
    "brk mincore futex set_robust_list get_robust_list rseq sched_yield sched_getaffinity "
    "getpid gettid getppid getuid geteuid getgid getegid clock_gettime clock_getres "
    "clock_nanosleep nanosleep gettimeofday time rt_sigaction rt_sigprocmask rt_sigreturn "
    "sigaltstack exit exit_group getrandom uname sysinfo getrusage getcwd getrlimit membarrier "
    "restart_syscall";

// The network, other programs and processes, changes to files, the kernel's
// own interfaces: no engine needs them, so reaching for one is an attack.
constexpr const char* kAttackCalls =
    "socket socketpair connect bind listen accept accept4 sendto sendmsg sendmmsg recvfrom "
    "recvmsg execve execveat fork vfork ptrace process_vm_readv process_vm_writev kill tkill "
    "creat unlink unlinkat rename renameat renameat2 mkdir mkdirat rmdir link linkat symlink "
    "symlinkat chmod fchmod fchmodat chown fchown lchown fchownat truncate mknod mknodat mount "
    "umount2 pivot_root chroot setns unshare bpf perf_event_open io_uring_setup userfaultfd "
    "keyctl add_key request_key init_module finit_module delete_module kexec_load reboot "
    "open_by_handle_at";

// Every flag that opens a file for more than reading.
constexpr scmp_datum_t kWriteFlags = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC | O_APPEND;

}  // namespace

bool restrictSystemCalls() {
    CallFilter filter;
    if (!filter.valid()) return false;
    filter.all(SCMP_ACT_ALLOW, kEngineCalls);
    filter.all(SCMP_ACT_KILL_PROCESS, kAttackCalls);
    // Writing goes to the answer (standard output) and to standard error only.
    for (scmp_datum_t fd : {1, 2}) {
        filter.add(SCMP_ACT_ALLOW, "write", {SCMP_A0(SCMP_CMP_EQ, fd)});
        filter.add(SCMP_ACT_ALLOW, "writev", {SCMP_A0(SCMP_CMP_EQ, fd)});
    }
    // Reading a limit, never setting one; naming a thread or a mapping.
    filter.add(SCMP_ACT_ALLOW, "prlimit64", {SCMP_A2(SCMP_CMP_EQ, 0)});
    for (scmp_datum_t option : {PR_SET_NAME, PR_GET_NAME, 0x53564d41 /* PR_SET_VMA */})
        filter.add(SCMP_ACT_ALLOW, "prctl", {SCMP_A0(SCMP_CMP_EQ, option)});
    // Signals to itself (abort, a thread's own); to another process they end it.
    const auto self = scmp_datum_t(getpid());
    filter.add(SCMP_ACT_ALLOW, "tgkill", {SCMP_A0(SCMP_CMP_EQ, self)});
    filter.add(SCMP_ACT_KILL_PROCESS, "tgkill", {SCMP_A0(SCMP_CMP_NE, self)});
    // Files open for reading; any flag that writes ends the helper.
    filter.add(SCMP_ACT_ALLOW, "openat", {SCMP_A2(SCMP_CMP_MASKED_EQ, kWriteFlags, 0)});
    filter.add(SCMP_ACT_ALLOW, "open", {SCMP_A1(SCMP_CMP_MASKED_EQ, kWriteFlags, 0)});
    for (scmp_datum_t flag : {O_WRONLY, O_RDWR, O_CREAT, O_TRUNC, O_APPEND}) {
        filter.add(SCMP_ACT_KILL_PROCESS, "openat", {SCMP_A2(SCMP_CMP_MASKED_EQ, flag, flag)});
        filter.add(SCMP_ACT_KILL_PROCESS, "open", {SCMP_A1(SCMP_CMP_MASKED_EQ, flag, flag)});
    }
    // openat2 and clone3 keep their flags where a filter cannot look; their
    // callers (glibc) fall back to openat and clone, where it can.
    filter.add(SCMP_ACT_ERRNO(ENOSYS), "openat2", {});
    filter.add(SCMP_ACT_ERRNO(ENOSYS), "clone3", {});
    // Threads, yes; a second process, no.
    filter.add(SCMP_ACT_ALLOW, "clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, CLONE_THREAD)});
    filter.add(SCMP_ACT_KILL_PROCESS, "clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)});
    return filter.load();
}

}  // namespace script_confinement
