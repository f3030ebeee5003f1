#include "platform/browser/script_load.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/browser/script_fetch.h"
#include "platform/browser/script_fetch_pool.h"
#include "platform/browser/script_host_protocol.h"
#include "platform/browser/script_process.h"
#include "platform/browser/text_decoding.h"

namespace {

struct FetchedScript {
    QByteArray bytes;
    QString httpCharset, charsetAttribute, name;
};

}  // namespace

ScriptLoad::ScriptLoad(ScriptFetchPool& fetches, const QList<Script>& scripts,
                       const Settings& settings)
    : pool_(fetches), scripts_(scripts), settings_(settings) {}

ScriptLoad::~ScriptLoad() { stop(); }

void ScriptLoad::stop() {
    done_ = true;
    decoding_.disconnect(this);
    for (const auto& fetch : fetches_) {
        fetch->disconnect(this);
        if (waiting_) fetch->removeWaiter();
    }
    waiting_ = false;
    if (process_) process_->stop();
}

void ScriptLoad::abandon() {
    // Scripts handed to a helper have been tried: kept, one that never ends
    // would be run again on every Retry, and the server never asked for the
    // script that mends it.
    if (!done_ && !process_) {
        for (const auto& fetch : fetches_)
            if (fetch->isDone() && fetch->error().isEmpty())
                pool_.keepUnclaimed(fetch->url(), fetch->answer(), settings_.unclaimedFreshMs);
    }
    stop();
}

void ScriptLoad::start() {
    if (scripts_.isEmpty()) {
        QTimer::singleShot(0, this, [this] { finish(true, {}, {}); });
        return;
    }
    const ScriptFetch::Options options{settings_.transferTimeoutMs, settings_.maxScriptBytes,
                                       settings_.bypassCache, settings_.unclaimedFreshMs};
    waiting_ = true;
    for (const Script& script : scripts_) {
        fetches_.push_back(pool_.fetch(script.url, options));
        ScriptFetch* fetch = fetches_.back().get();
        fetch->addWaiter();
        connect(fetch, &ScriptFetch::finished, this,
                [this, fetch](bool ok) { fetchFinished(ok, fetch->error()); });
    }
}

void ScriptLoad::fetchFinished(bool ok, const QString& error) {
    if (done_) return;
    // Told apart from a script that failed: the server was not reached or refused.
    if (!ok) return finish(false, {}, QStringLiteral("Download failed: ") + error);
    if (++arrived_ == fetches_.size()) decodeScripts();
}

void ScriptLoad::decodeScripts() {
    QList<FetchedScript> fetched;
    for (qsizetype i = 0; i < qsizetype(fetches_.size()); ++i) {
        const ScriptFetch& fetch = *fetches_[i];
        fetched.append({fetch.body(), fetch.httpCharset(), scripts_[i].charsetAttribute,
                        fetch.url().toDisplayString()});
    }
    // Decoding a catalogue of several MB, and putting it in the form the helper
    // reads, is too slow for the user interface thread.
    connect(&decoding_, &QFutureWatcher<Decoded>::finished, this,
            [this] { runScripts(decoding_.result()); });
    decoding_.setFuture(QtConcurrent::run([fetched] {
        Decoded decoded;
        QList<script_runner::Source> sources;
        for (const FetchedScript& script : fetched) {
            text_decoding::Decoded text = text_decoding::decodeScript(
                script.bytes, script.httpCharset, script.charsetAttribute);
            if (!text.text) {
                decoded.error = script.name + QStringLiteral(": ") + text.error;
                return decoded;
            }
            sources.append({std::move(*text.text), script.name});
        }
        decoded.request = script_host_protocol::encodeRequest(sources);
        return decoded;
    }));
}

void ScriptLoad::runScripts(const Decoded& decoded) {
    if (done_) return;
    if (!decoded.error.isEmpty())
        return finish(false, {}, QStringLiteral("Script not read: ") + decoded.error);
    process_ = new ScriptProcess(this);
    connect(process_, &ScriptProcess::finished, this,
            [this](const script_runner::RunResult& result) {
                // A helper that crashed or was killed: neither a script error nor the network.
                const QString prefix = result.helperFailed
                                           ? QStringLiteral("Catalogue script could not be run: ")
                                           : QStringLiteral("Script error: ");
                finish(result.ok, result.globals, result.ok ? QString() : prefix + result.error);
            });
    // The globals are the script's strings as UTF-8, which may be half again
    // as long as their GB2312 bytes, and a little more besides.
    const qint64 maxAnswer = 2 * settings_.maxScriptBytes + 1024 * 1024;
    process_->start(decoded.request, {settings_.scriptTimeMs, settings_.helperStartMs, maxAnswer});
}

void ScriptLoad::finish(bool ok, const QHash<QString, QByteArray>& globals, const QString& error) {
    if (done_) return;
    done_ = true;
    emit finished(ok, ok ? globals : QHash<QString, QByteArray>{}, error);
}
