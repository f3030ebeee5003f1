/*
 * Starts helper programs with their output appended to a log, runs a virtual X server on top of
 * that, and reads a process's CPU time from /proc. Callers of spawn own the returned pid and must
 * reap it; VirtualDisplay does so in its destructor.
 */
#include "child_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <cstring>

extern char** environ;

// Returns -1 when the start fails. The first argument must be a path, since posix_spawn does not
// search PATH.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            const QString& logFile) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    for (const std::string& e : extraEnv) envStore.push_back(e);
    // Pointers are taken only once envStore is complete: growing it could move the strings they
    // point into.
    std::vector<char*> envp;
    for (const std::string& e : envStore) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = logFile.toLocal8Bit();
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // Must follow the opening of descriptor 1, so that errors join standard output in the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

VirtualDisplay::VirtualDisplay(const QString& logFile) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // The child inherits the pipe's write end under the same number, and Xvfb writes its chosen
    // display number there.
    const std::string fd = std::to_string(fds[1]);
    pid_ = spawn({"/usr/bin/Xvfb", "-displayfd", fd, "-screen", "0", "1280x1024x24", "-nolisten",
                  "tcp", "-br", "-noreset"},
                 {}, logFile);
    // With the parent's copy closed, the read below ends if Xvfb exits without answering.
    close(fds[1]);
    char buffer[16] = {};
    ssize_t got = 0;
    ssize_t n;
    while (got < ssize_t(sizeof buffer) - 1 &&
           (n = read(fds[0], buffer + got, sizeof buffer - 1 - got)) > 0) {
        got += n;
        if (std::memchr(buffer, '\n', got)) break;
    }
    close(fds[0]);
    // "99\n" becomes ":99"; with nothing read the name stays empty.
    if (got > 0) display_ = ":" + std::string(buffer, strcspn(buffer, "\n"));
}

VirtualDisplay::~VirtualDisplay() {
    // A pid of -1 must not reach kill, which would signal every process it may.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

double processCpuSeconds(pid_t pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray text = stat.readAll();
    // Fields after the command name (which may hold blanks) start at the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    // The split text starts at the state, the third field of stat, so fields 14 and 15 are at
    // indexes 11 and 12. At 100 ticks a second, 250 ticks give 2.5 s.
    const double ticks = fields[11].toDouble() + fields[12].toDouble();  // utime + stime
    return ticks / double(sysconf(_SC_CLK_TCK));
}
