#include "platform/browser/script_process.h"

#include <QCoreApplication>
#include <QProcess>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <cstdio>

#include "platform/browser/script_host.h"
#include "platform/browser/script_host_protocol.h"

ScriptProcess::ScriptProcess(QObject* parent) : QObject(parent) {
    connect(&decoding_, &QFutureWatcher<std::optional<script_runner::RunResult>>::finished, this,
            [this] {
                const std::optional<script_runner::RunResult> result = decoding_.result();
                if (!result)
                    return fail(QStringLiteral("the script's process gave no readable answer"));
                report(*result);
            });
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        fail(QStringLiteral("stopped: ran out of time (%1 ms)").arg(settings_.timeLimitMs));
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
        QTimer::singleShot(
            0, this, [this] { fail(QStringLiteral("this program cannot start a script helper")); });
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
            fail(QStringLiteral("the script helper did not start: ") + process_->errorString());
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
    if (process_->exitStatus() != QProcess::NormalExit || process_->exitCode() != 0) {
        // Out of memory or CPU time the kernel or the engine ends the helper.
        return fail(QStringLiteral("the script's process ended abnormally (%1 %2)")
                        .arg(process_->exitStatus() == QProcess::CrashExit
                                 ? QStringLiteral("signal")
                                 : QStringLiteral("exit code"))
                        .arg(process_->exitCode()));
    }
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
