#include "platform/browser/script_load.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/browser/script_fetch.h"
#include "platform/browser/text_decoding.h"

namespace {

struct FetchedScript {
    QByteArray bytes;
    QString httpCharset, charsetAttribute, name;
};

// Runs on the worker: decoding a catalogue of several MB is too slow for the
// user interface thread.
script_runner::RunResult decodeAndRun(const QList<FetchedScript>& scripts, int timeLimitMs,
                                      const std::shared_ptr<script_runner::RunCancel>& cancel) {
    QList<script_runner::Source> sources;
    for (const FetchedScript& script : scripts) {
        text_decoding::Decoded decoded =
            text_decoding::decodeScript(script.bytes, script.httpCharset, script.charsetAttribute);
        if (!decoded.text) return {false, script.name + QStringLiteral(": ") + decoded.error, {}};
        sources.append({std::move(*decoded.text), script.name});
    }
    return script_runner::run(sources, timeLimitMs, cancel);
}

}  // namespace

ScriptLoad::ScriptLoad(QNetworkAccessManager& network, const QList<Script>& scripts,
                       const Settings& settings)
    : network_(network),
      scripts_(scripts),
      settings_(settings),
      cancel_(std::make_shared<script_runner::RunCancel>()) {}

ScriptLoad::~ScriptLoad() { stop(); }

void ScriptLoad::stop() {
    done_ = true;
    run_.disconnect(this);
    cancel_->cancel();  // the worker's watchdog interrupts the engine now
    for (const auto& fetch : fetches_) fetch->abort();
}

void ScriptLoad::start() {
    if (scripts_.isEmpty()) {
        QTimer::singleShot(0, this, [this] { finish(true, {}, {}); });
        return;
    }
    const ScriptFetch::Options options{settings_.transferTimeoutMs, settings_.maxScriptBytes,
                                       settings_.bypassCache};
    for (const Script& script : scripts_) {
        fetches_.push_back(std::make_unique<ScriptFetch>(network_, script.url, options));
        ScriptFetch* fetch = fetches_.back().get();
        connect(fetch, &ScriptFetch::finished, this,
                [this, fetch](bool ok) { fetchFinished(ok, fetch->error()); });
    }
    for (const auto& fetch : fetches_) fetch->start();
}

void ScriptLoad::fetchFinished(bool ok, const QString& error) {
    if (done_) return;
    if (!ok) return finish(false, {}, error);
    if (++arrived_ == fetches_.size()) runScripts();
}

void ScriptLoad::runScripts() {
    QList<FetchedScript> fetched;
    for (qsizetype i = 0; i < qsizetype(fetches_.size()); ++i) {
        const ScriptFetch& fetch = *fetches_[i];
        fetched.append({fetch.body(), fetch.httpCharset(), scripts_[i].charsetAttribute,
                        fetch.url().toDisplayString()});
    }
    connect(&run_, &QFutureWatcher<script_runner::RunResult>::finished, this, [this] {
        const script_runner::RunResult result = run_.result();
        finish(result.ok, result.globals, result.error);
    });
    run_.setFuture(QtConcurrent::run(decodeAndRun, fetched, settings_.scriptTimeMs, cancel_));
}

void ScriptLoad::finish(bool ok, const QHash<QString, QString>& globals, const QString& error) {
    if (done_) return;
    done_ = true;
    emit finished(ok, ok ? globals : QHash<QString, QString>{}, error);
}
