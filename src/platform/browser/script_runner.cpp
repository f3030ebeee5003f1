#include "platform/browser/script_runner.h"

#include <QJSEngine>
#include <QJSValueIterator>
#include <chrono>
#include <thread>

namespace script_runner {

void RunCancel::cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    changed_.notify_all();
}

bool RunCancel::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// Interrupts the engine when the time is up or the run is cancelled. Ends (and
// is joined) when the run is over.
class Watchdog {
public:
    Watchdog(QJSEngine& engine, int timeLimitMs, std::shared_ptr<RunCancel> cancel)
        : cancel_(std::move(cancel)), thread_([this, &engine, timeLimitMs] {
              std::unique_lock lock(cancel_->mutex_);
              const bool stop =
                  !cancel_->changed_.wait_for(lock, std::chrono::milliseconds(timeLimitMs),
                                              [this] { return done_ || cancel_->cancelled_; });
              if (stop || cancel_->cancelled_) engine.setInterrupted(true);
          }) {}
    ~Watchdog() {
        {
            std::lock_guard lock(cancel_->mutex_);
            done_ = true;
        }
        cancel_->changed_.notify_all();
        thread_.join();
    }

private:
    std::shared_ptr<RunCancel> cancel_;
    bool done_ = false;  // guarded by cancel_->mutex_
    std::thread thread_;
};

namespace {

// Built before any page script runs, from the engine's own String, Object.keys and
// global object, so that a script replacing them cannot change what is read.
const char* const snapshotFactory =
    "(function(S,K,g){return function(){var r=Object.create(null);var k=K(g);"
    "for(var i=0;i<k.length;i++){try{r[k[i]]=S(g[k[i]]);}catch(e){}}return r;};})"
    "(String,Object.keys,this)";

// The evaluation's error text, or nothing when it completed normally. A thrown
// non-Error value (throw 5) is seen only through the stack trace.
std::optional<QString> failure(const QJSEngine& engine, const QJSValue& result,
                               const QStringList& stackTrace) {
    if (engine.isInterrupted()) return QStringLiteral("stopped: ran out of time");
    if (result.isError() || !stackTrace.isEmpty())
        return QStringLiteral("uncaught exception: ") + result.toString();
    return std::nullopt;
}

}  // namespace

RunResult run(const QList<Source>& sources, int timeLimitMs,
              const std::shared_ptr<RunCancel>& cancel, const std::function<void()>& engineReady) {
    RunResult outcome;
    QJSEngine engine;
    if (engineReady) engineReady();
    const QJSValue snapshot = engine.evaluate(QString::fromLatin1(snapshotFactory));
    if (!snapshot.isCallable()) {
        outcome.error = QStringLiteral("the engine could not prepare the page");
        return outcome;
    }
    Watchdog watchdog(engine, timeLimitMs, cancel);
    for (const Source& source : sources) {
        QStringList stackTrace;
        const QJSValue result = engine.evaluate(source.text, source.name, 1, &stackTrace);
        if (const auto error = failure(engine, result, stackTrace)) {
            outcome.error = source.name + QStringLiteral(": ") + *error;
            return outcome;
        }
    }
    const QJSValue values = snapshot.call();
    if (const auto error = failure(engine, values, {})) {
        outcome.error = QStringLiteral("reading the page's variables: ") + *error;
        return outcome;
    }
    QJSValueIterator it(values);
    while (it.hasNext()) {
        it.next();
        outcome.globals.insert(it.name(), it.value().toString().toUtf8());
    }
    // Stopped while copying: the copy may be partial, so it does not count.
    if (engine.isInterrupted()) {
        outcome.globals.clear();
        outcome.error = QStringLiteral("stopped: ran out of time");
        return outcome;
    }
    outcome.ok = true;
    return outcome;
}

}  // namespace script_runner
