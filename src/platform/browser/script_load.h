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

class QNetworkAccessManager;
class ScriptFetch;

// One load of a page's scripts: fetch them all, then decode and run them on a
// worker thread, then report once. The user interface thread only starts the
// transfers and receives the result.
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
    };

    ScriptLoad(QNetworkAccessManager& network, const QList<Script>& scripts,
               const Settings& settings);
    // Stops the transfers and the run; nothing is reported afterwards. The
    // worker keeps only its own copies, so it may outlive this object.
    ~ScriptLoad() override;

    // Reports through finished(), never from inside start().
    void start();
    // Stops the transfers and the run at once; nothing is reported afterwards.
    // Safe inside this load's own signals (deletion is the owner's business).
    void stop();

signals:
    // globals: every global variable of the page as text (empty when !ok);
    // error: why the load failed.
    void finished(bool ok, const QHash<QString, QString>& globals, const QString& error);

private:
    void fetchFinished(bool ok, const QString& error);
    void runScripts();
    void finish(bool ok, const QHash<QString, QString>& globals, const QString& error);

    QNetworkAccessManager& network_;
    QList<Script> scripts_;
    Settings settings_;
    std::vector<std::unique_ptr<ScriptFetch>> fetches_;
    std::shared_ptr<script_runner::RunCancel> cancel_;
    QFutureWatcher<script_runner::RunResult> run_;
    size_t arrived_ = 0;
    bool done_ = false;
};
