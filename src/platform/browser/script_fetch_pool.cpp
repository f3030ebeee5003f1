#include "platform/browser/script_fetch_pool.h"

#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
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
    if (const auto found = kept_.constFind(url); found != kept_.constEnd()) {
        kept = found->answer;
        if (found->compressed) {
            kept->body = qUncompress(found->answer.body);
            // A body that cannot be had back is not asked about: the script
            // is fetched whole.
            if (kept->body.isEmpty()) kept.reset();
        }
    }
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
        kept_.insert(url, {*answer, false, ++lastSerial_});
        compressKept(url);
    } else if (fetch->error().isEmpty()) {
        kept_.remove(url);
    }
}

void ScriptFetchPool::compressKept(const QUrl& url) {
    const Kept& kept = kept_[url];
    if (kept.answer.body.isEmpty()) return;
    auto* compressing = new QFutureWatcher<QByteArray>(this);
    connect(compressing, &QFutureWatcher<QByteArray>::finished, this,
            [this, compressing, url, serial = kept.serial] {
                compressing->deleteLater();
                const auto found = kept_.find(url);
                // Replaced meanwhile: the newer answer is compressed on its own.
                if (found == kept_.end() || found->serial != serial) return;
                found->answer.body = compressing->result();
                found->compressed = true;
            });
    compressing->setFuture(
        QtConcurrent::run([body = kept.answer.body] { return qCompress(body, 1); }));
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
