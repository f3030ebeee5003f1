#pragma once

#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

#include "platform/browser/script_runner.h"

class ScriptFetch;
class ScriptFetchPool;
class ScriptProcess;

// One load of a page's scripts: fetch them all (joining fetches already under
// way), decode them on a worker thread, run them in a helper process, then
// report once. The user interface thread only starts the work and receives
// the result; no script engine ever runs in this process.
class ScriptLoad : public QObject {
    Q_OBJECT
public:
    struct Script {
        QUrl url;
        QString charsetAttribute;
    };
    struct Settings {
        int transferTimeoutMs = 0;
        int scriptTimeMs = 0;
        qint64 maxScriptBytes = 0;
        bool bypassCache = false;
        int helperStartMs = 0;
        int unclaimedFreshMs = 0;
    };

    ScriptLoad(ScriptFetchPool& fetches, const QList<Script>& scripts, const Settings& settings);
    // Stops the run; nothing is reported afterwards.
    ~ScriptLoad() override;

    // Reports through finished(), never from inside start().
    void start();
    // Stops at once (the helper is killed; the fetches go on for whoever joins
    // them); nothing is reported afterwards. Safe inside this load's own signals.
    void stop();
    // Stops because whoever waited gave up: scripts that already arrived but
    // were not yet handed to the helper are kept for the next load (see
    // ScriptFetchPool); once run, they are asked for again.
    void abandon();

signals:
    // globals: every global variable of the page as text (empty when !ok);
    // error: why the load failed.
    void finished(bool ok, const QHash<QString, QByteArray>& globals, const QString& error);

private:
    struct Decoded {
        QByteArray request;  // the texts as the helper reads them
        QString error;
    };

    void fetchFinished(bool ok, const QString& error);
    void decodeScripts();
    void runScripts(const Decoded& decoded);
    void finish(bool ok, const QHash<QString, QByteArray>& globals, const QString& error);

    ScriptFetchPool& pool_;
    QList<Script> scripts_;
    Settings settings_;
    std::vector<std::shared_ptr<ScriptFetch>> fetches_;
    QFutureWatcher<Decoded> decoding_;
    ScriptProcess* process_ = nullptr;
    size_t arrived_ = 0;
    bool done_ = false;
    bool waiting_ = false;  // counted among the waiters of its fetches
};
