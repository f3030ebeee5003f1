#include "platform/browser/script_fetch_pool.h"

#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QTimer>
#include <mutex>

ScriptFetchPool::ScriptFetchPool(QObject* parent) : QObject(parent) {
    // The catalogue must load the way the user's browser would, through the
    // proxy the system names.
    static std::once_flag proxyConfigured;
    std::call_once(proxyConfigured, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
    network_ = new QNetworkAccessManager(this);
}

ScriptFetchPool::~ScriptFetchPool() {
    for (const auto& fetch : std::as_const(running_)) fetch->abort();
}

std::shared_ptr<ScriptFetch> ScriptFetchPool::fetch(const QUrl& url,
                                                    const ScriptFetch::Options& options) {
    if (const auto found = running_.constFind(url);
        found != running_.constEnd() && !(*found)->isDone()) {
        return *found;
    }
    std::optional<ScriptFetch::KeptAnswer> kept;
    if (const auto found = kept_.constFind(url); found != kept_.constEnd()) kept = *found;
    // Deleted later, never inside its own finished() signal, whoever drops it last.
    auto fetch = std::shared_ptr<ScriptFetch>(new ScriptFetch(*network_, url, options, kept),
                                              [](ScriptFetch* f) { f->deleteLater(); });
    connect(fetch.get(), &ScriptFetch::finished, this, [this, url] { fetchEnded(url); });
    running_.insert(url, fetch);
    const auto unclaimed = unclaimed_.constFind(url);
    if (unclaimed != unclaimed_.constEnd() && !unclaimed->age.hasExpired(options.unclaimedFreshMs))
        fetch->startFrom(unclaimed->answer);
    else
        fetch->start();
    unclaimed_.remove(url);
    return fetch;
}

void ScriptFetchPool::fetchEnded(const QUrl& url) {
    const std::shared_ptr<ScriptFetch> fetch = running_.take(url);
    if (!fetch) return;
    if (fetch->error().isEmpty() && fetch->waiters() == 0)
        keepUnclaimed(url, fetch->answer(), fetch->options().unclaimedFreshMs);
    // Only a complete answer with a validator is worth asking about next time;
    // a failure keeps the earlier one (the server may come back unchanged).
    if (const auto answer = fetch->answerToKeep()) {
        kept_.insert(url, *answer);
    } else if (fetch->error().isEmpty()) {
        kept_.remove(url);
    }
}

void ScriptFetchPool::keepUnclaimed(const QUrl& url, const ScriptFetch::KeptAnswer& answer,
                                    int freshMs) {
    if (freshMs <= 0) return;
    Unclaimed& entry = unclaimed_[url];
    entry.answer = answer;
    entry.age.start();
    entry.serial = ++lastSerial_;
    // Up to the size cap of text: not held longer than it is of use.
    QTimer::singleShot(freshMs, this, [this, url, serial = entry.serial] {
        const auto found = unclaimed_.constFind(url);
        if (found != unclaimed_.constEnd() && found->serial == serial) unclaimed_.remove(url);
    });
}
