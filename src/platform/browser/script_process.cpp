#include "platform/browser/script_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "platform/browser/script_confinement.h"
#include "platform/browser/script_host.h"
#include "platform/browser/script_host_protocol.h"

ScriptProcess::ScriptProcess(QObject* parent) : QObject(parent) {
    connect(&decoding_, &QFutureWatcher<std::optional<script_runner::RunResult>>::finished, this,
            [this] {
                const std::optional<script_runner::RunResult> result = decoding_.result();
                if (!result)
                    return helperFailed(QStringLiteral("its helper gave no readable answer"));
                report(*result);
            });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        helperFailed(QStringLiteral("its helper was killed at the deadline (%1 ms for the script "
                                    "and %2 ms to start)")
                         .arg(settings_.timeLimitMs)
                         .arg(settings_.startAllowanceMs));
    });
}

ScriptProcess::~ScriptProcess() { stop(); }

void ScriptProcess::stop() {
    done_ = true;
    deadline_.stop();
    if (!process_) return;
    QProcess* process = process_;
    process_ = nullptr;
    process->disconnect(this);
    // SIGKILL ends it at once; the wait only collects the exit so no zombie stays.
    process->kill();
    process->waitForFinished(5000);
    process->deleteLater();
}

void ScriptProcess::start(const QByteArray& request, const Settings& settings) {
    settings_ = settings;
    const QString helper = script_host::helperProgram();
    if (helper.isEmpty()) {
        // Starting this program as a helper would run it whole a second time.
        QTimer::singleShot(0, this, [this] {
            helperFailed(QStringLiteral("this program cannot start a script helper"));
        });
        return;
    }
    process_ = new QProcess(this);
    process_->setProgram(helper);
    process_->setArguments(script_host::helperArguments(settings_.timeLimitMs));
    process_->setStandardErrorFile(QProcess::nullDevice());
    connect(process_, &QProcess::readyReadStandardOutput, this, &ScriptProcess::readAnswer);
    connect(process_, &QProcess::finished, this, &ScriptProcess::processEnded);
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            helperFailed(QStringLiteral("its helper did not start: ") + process_->errorString());
    });
    // Room for the biggest answer that is read, set aside once: grown as it
    // comes in, the buffer was copied at each step and the program held
    // twice the limit for a moment. Pages never written take no memory.
    answer_.reserve(qsizetype(settings_.maxAnswerBytes) + 1);
    deadline_.start(settings_.timeLimitMs + settings_.startAllowanceMs);
    process_->start(QIODevice::ReadWrite);
    // Buffered by QProcess and written as the helper reads: nothing blocks here.
    process_->write(request);
    process_->closeWriteChannel();
}

void ScriptProcess::readAnswer() {
    if (done_ || !process_) return;
    // Checked before the bytes are taken over: nothing past the limit is kept.
    if (answer_.size() + process_->bytesAvailable() > settings_.maxAnswerBytes) {
        answer_.clear();
        fail(QStringLiteral("the script's variables are over the limit of %1 bytes")
                 .arg(settings_.maxAnswerBytes));
        return;
    }
    answer_ += process_->readAllStandardOutput();
}

void ScriptProcess::processEnded() {
    if (done_ || !process_) return;
    readAnswer();
    if (done_) return;
    if (process_->exitStatus() == QProcess::CrashExit)
        return helperFailed(signalEnd(process_->exitCode()));
    if (process_->exitCode() == script_host::kOutOfMemoryExit)
        return helperFailed(QStringLiteral("its helper ran out of memory (%1 MiB for the script)")
                                .arg(script_confinement::kScriptAddressSpaceBytes / (1024 * 1024)));
    if (process_->exitCode() != 0)
        return helperFailed(
            QStringLiteral("its helper ended with exit code %1").arg(process_->exitCode()));
    // The helper has answered in time; only the reading of its answer is left.
    deadline_.stop();
    decoding_.setFuture(QtConcurrent::run([answer = std::exchange(answer_, {})] {
        return script_host_protocol::decodeAnswer(answer);
    }));
}

void ScriptProcess::fail(const QString& error) {
    script_runner::RunResult result;
    result.error = error;
    report(result);
}

void ScriptProcess::helperFailed(const QString& error) {
    script_runner::RunResult result;
    result.error = error;
    result.helperFailed = true;
    report(result);
}

QString ScriptProcess::signalEnd(int signal) const {
    // sigdescr_np: the English name whatever the locale, as the rest of the log.
    const char* description = sigdescr_np(signal);
    const QString name = QStringLiteral("signal %1 (%2)")
                             .arg(signal)
                             .arg(QString::fromLatin1(description ? description : "unknown"));
    // The helper's own walls; a program-made kill (stop()) is never seen here.
    if (signal == SIGSYS)
        return QStringLiteral("its helper was ended by its system call filter, ") + name;
    if (signal == SIGXCPU)
        return QStringLiteral("its helper was ended at its CPU time limit of %1 s, ")
                   .arg(script_confinement::cpuLimitSeconds(settings_.timeLimitMs)) +
               name;
    return QStringLiteral("its helper died of ") + name;
}

namespace {

// Said once per run of the program: it is a fact about the system, not about
// one catalogue.
void noteSharedNetworkOnce() {
    static std::atomic<bool> said = false;
    if (said.exchange(true)) return;
    std::fprintf(stderr,
                 "quorvane: user namespaces are not available here: the catalogue script runs "
                 "in the system's network namespace (its engine has no network API and its "
                 "system call filter refuses sockets)\n");
}

}  // namespace

void ScriptProcess::report(const script_runner::RunResult& result) {
    if (done_) return;
    if (result.sharedNetwork) noteSharedNetworkOnce();
    stop();
    emit finished(result);
}
