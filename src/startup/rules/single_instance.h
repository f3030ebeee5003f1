#pragma once

#include <QString>

// Refuses a second start of the same program file. The lock is keyed on the
// program's own full path, so copies in two folders (each with its own
// tv.dat) are two programs. It is an flock held for the life of the process:
// the kernel drops it when the process ends, even by a crash, so a stale lock
// can never block the next start.
class SingleInstanceLock {
public:
    // lockDirectory: where the per-user lock files live (the user's runtime
    // folder by default).
    explicit SingleInstanceLock(const QString& programPath, const QString& lockDirectory = {});
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this process holds the lock, false when another one does.
    // If no lock can be made at all the start is allowed: a broken runtime
    // folder must not keep the user from watching.
    bool acquired() const { return acquired_; }

    QString lockFilePath() const { return path_; }

private:
    int fd_ = -1;
    bool acquired_ = false;
    QString path_;
};
