#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <optional>

#include "platform/browser/script_runner.h"

class QProcess;

// One run of a page's scripts in a fresh helper process (see script_host.h).
// The helper is killed at the deadline whatever the script does, and when its
// answer grows past a cap; a killed, crashed or garbled helper is a failed run.
// Reports exactly once through finished(), never from inside start().
class ScriptProcess : public QObject {
    Q_OBJECT
public:
    struct Settings {
        int timeLimitMs = 0;       // the script's own time, enforced inside the helper
        int startAllowanceMs = 0;  // added for starting the helper; then it is killed
        qint64 maxAnswerBytes = 0;
    };

    explicit ScriptProcess(QObject* parent = nullptr);
    // Kills a helper still running.
    ~ScriptProcess() override;

    // request: the scripts as script_host_protocol::encodeRequest puts them.
    void start(const QByteArray& request, const Settings& settings);
    // Kills the helper; nothing is reported afterwards.
    void stop();

signals:
    void finished(const script_runner::RunResult& result);

private:
    void readAnswer();
    void processEnded();
    // The script's own doing (its answer was too big).
    void fail(const QString& error);
    // The helper ended before the script had run to its end.
    void helperFailed(const QString& error);
    // How a helper that died of this signal ended, for the log.
    QString signalEnd(int signal) const;
    void report(const script_runner::RunResult& result);

    Settings settings_;
    QPointer<QProcess> process_;
    QByteArray answer_;
    QTimer deadline_;
    // A catalogue's answer runs to tens of MB: it is read off the UI thread.
    QFutureWatcher<std::optional<script_runner::RunResult>> decoding_;
    bool done_ = false;
};
