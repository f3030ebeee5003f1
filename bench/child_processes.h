#pragma once

#include <sys/types.h>

#include <QString>
#include <string>
#include <vector>

// Starts a program with the environment plus extraEnv, standard output and error appended to
// logFile and standard input on /dev/null; -1 when it cannot be started.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            const QString& logFile);

// The CPU time a running process has used so far (user and system), from /proc.
double processCpuSeconds(pid_t pid);

// A virtual X display of the benchmark's own (Xvfb, 1280x1024), which picks a free display
// number itself; ended with the object.
class VirtualDisplay {
public:
    explicit VirtualDisplay(const QString& logFile);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    bool ok() const { return pid_ > 0 && !display_.empty(); }
    pid_t pid() const { return pid_; }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};
