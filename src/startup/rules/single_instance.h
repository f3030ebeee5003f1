#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;

// Refuses a second start of the same program file by the same user. The
// lock is a name in the kernel's abstract socket namespace, derived from the
// user's id and the program's canonical path: it depends on nothing in the
// environment (no runtime folder, no temporary folder to squat or clean up),
// copies in two folders (each with its own tv.dat) are two programs, and the
// kernel drops the name when the process ends, even by a crash.
//
// Anyone may bind any abstract name, so a name already taken counts as ours
// only when the process holding it runs as this user (the kernel tells a
// connecting peer who listens). A name held by someone else is passed over
// for the next of a few spare names; if every one is taken by others the
// start goes ahead, since another user must not be able to keep this one
// from watching.
//
// A second start asks the running instance to show itself before it ends: it
// sends a request over the lock's socket. The running instance takes it only
// from a process of the same user running the same program file; anything
// else that connects (anyone can) is closed unheard.
class SingleInstanceLock {
public:
    explicit SingleInstanceLock(const QString& programPath);
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // True when this process holds the lock (or no lock could be had), false
    // when another process of this user holds it.
    bool acquired() const { return acquired_; }

    // Called in the holder, on its thread, each time a later start of the
    // same program by the same user asks it to show itself.
    void onShowRequested(std::function<void()> handler);

    // What a later start sends; anything else is not a request.
    static constexpr char kShowRequest[] = "show\n";

    // The abstract socket names tried for this program and user, in order.
    static constexpr int kSpareNames = 8;
    // How long a second start waits for the running one to read its request.
    static constexpr int kHeardWithinMs = 500;
    static QByteArray lockName(const QString& programPath, uid_t user, int spare = 0);

private:
    void answer(int peer);

    int fd_ = -1;
    bool acquired_ = false;
    QString program_;  // canonical path
    std::unique_ptr<QSocketNotifier> answering_;
    std::function<void()> showRequested_;
};
