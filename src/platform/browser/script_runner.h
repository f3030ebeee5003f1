#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// Runs a page's scripts in a fresh JS engine and reads back its global
// variables as text. Meant for a worker thread: it touches nothing but its
// arguments.
namespace script_runner {

// Lets the owner of a run stop it early from any thread (the run's watchdog
// interrupts the engine as soon as this is cancelled).
class RunCancel {
public:
    void cancel();
    bool isCancelled() const;

private:
    friend class Watchdog;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
};

struct Source {
    QString text;
    QString name;  // shown in error reports (the script's address)
};

struct RunResult {
    bool ok = false;
    QString error;  // why it failed, for the log
    // Every enumerable global, as String(value) in UTF-8: the form it crosses
    // from the helper in and is kept in (a catalogue's variables are
    // megabytes, and mostly ASCII).
    QHash<QString, QByteArray> globals;
    // Set by the helper process: it ran in the system's network namespace,
    // not in an empty one of its own.
    bool sharedNetwork = false;
    // Set by the program: the helper gave no readable answer (it died, was
    // killed, did not start or garbled it), so the script was not run to its end.
    bool helperFailed = false;
};

// The engine has only the ECMAScript built-ins: nothing of the host is
// installed. Evaluation plus the reading of the globals are stopped after
// timeLimitMs. A script that throws or is stopped fails the whole run.
// engineReady, when given, runs once the engine exists, before any script.
RunResult run(const QList<Source>& sources, int timeLimitMs,
              const std::shared_ptr<RunCancel>& cancel,
              const std::function<void()>& engineReady = {});

}  // namespace script_runner
