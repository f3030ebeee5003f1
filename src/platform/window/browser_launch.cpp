/*
 * Hands a web address to the desktop's xdg-open as a detached-from-parent child process and reads
 * its exit as the answer. A bad address, a failed start or an early unsuccessful exit all end in
 * `tell`, which checks the guarded context before calling the caller's function. Where xdg-open is
 * not found, Qt's own opener is used and its return value decides instead.
 */
#include "platform/window/browser_launch.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace {
constexpr int kOpenerAnswersWithinMs = 10000;
}  // namespace

void openInBrowser(const QString& address, QObject* context, std::function<void()> failed) {
    const QPointer<QObject> guard(context);
    auto tell = [guard, failed = std::move(failed)] {
        if (guard && failed) failed();
    };
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        QTimer::singleShot(0, guard, tell);
        return;
    }
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        // Not a freedesktop.org desktop (or no xdg-utils): Qt knows the others.
        if (!QDesktopServices::openUrl(url)) QTimer::singleShot(0, guard, tell);
        return;
    }
    // No parent: the opener may outlive the window that asked (it may be the
    // browser's own parent), and a QProcess ends its process when destroyed.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({url.toString(QUrl::FullyEncoded)});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // Counted from just before the start: exit code 3 after 2 seconds calls `failed`, the same
    // code after 12 seconds does not.
    const QDeadlineTimer answerWithin(kOpenerAnswersWithinMs);
    QObject::connect(
        process, &QProcess::finished, process,
        [process, tell, answerWithin](int exitCode, QProcess::ExitStatus status) {
            if ((status != QProcess::NormalExit || exitCode != 0) && !answerWithin.hasExpired())
                tell();
            process->deleteLater();
        });
    // A process that never started emits no `finished`, so it is reported and deleted here. A
    // crash does emit it and is left to the handler above, or it would be told twice.
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, tell](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) return;
                         tell();
                         process->deleteLater();
                     });
    process->start();
}
