/*
 * Starts a private weston in the constructor and points the whole process at it. The socket, and
 * with XWayland the display number in weston's log, must both appear before the process's own
 * environment is changed, so a failed start sets the error text and leaves that environment alone.
 * Qt reads these variables when its application object is made, so the session has to come first.
 * Screenshots come from a child process that inherits them. The destructor stops weston but does
 * not put the old values back.
 */
#include "weston_session.h"

#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

namespace {

constexpr const char* kSocket = "quorvane-test";

}  // namespace

WestonSession::WestonSession(bool withXWayland) {
    if (!runtime_.isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    // Owner-only, as the XDG base directory specification demands of a runtime folder.
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    weston_.setProcessEnvironment(env);
    weston_.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments = {QStringLiteral("--backend=headless-backend.so"),
                             QStringLiteral("--socket=%1").arg(QLatin1String(kSocket)),
                             QStringLiteral("--width=1280"), QStringLiteral("--height=1024"),
                             QStringLiteral("--use-pixman"), QStringLiteral("--idle-time=0"),
                             // The screenshooter's protocol.
                             QStringLiteral("--debug")};
    if (withXWayland) {
        arguments << QStringLiteral("--xwayland");
        // XWayland binds its socket there; on a machine where no X server has run yet the
        // folder is missing, and weston's X side fails to start.
        const QString x11 = QStringLiteral("/tmp/.X11-unix");
        // The mode is set separately because the umask cuts down what mkpath gives; a folder
        // already there keeps its own.
        if (!QFileInfo::exists(x11) && QDir().mkpath(x11)) chmod(qPrintable(x11), 01777);
    }
    weston_.start(QStringLiteral("weston"), arguments);
    if (!weston_.waitForStarted(10000)) {
        error_ =
            QStringLiteral("weston did not start (scripts/install-deps): ") + weston_.errorString();
        return;
    }
    const QString socket = runtime_.filePath(QLatin1String(kSocket));
    const QRegularExpression xDisplay(QStringLiteral("xserver listening on display (:\\d+)"));
    // Gathered over all reads, since the display's line may arrive in pieces.
    QByteArray log;
    QString display;
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        // Doubles as the loop's pause, at most 100 ms a round.
        weston_.waitForReadyRead(100);
        log += weston_.readAll();
        if (withXWayland && display.isEmpty()) {
            const auto match = xDisplay.match(QString::fromLocal8Bit(log));
            if (match.hasMatch()) display = match.captured(1);
        }
        if (QFile::exists(socket) && (!withXWayland || !display.isEmpty())) break;
        // Looked at after the read, so that a dying weston's last words reach the error text.
        if (weston_.state() == QProcess::NotRunning) break;
    }
    if (!QFile::exists(socket) || (withXWayland && display.isEmpty())) {
        error_ = QStringLiteral("weston is not ready:\n") + QString::fromLocal8Bit(log.right(2000));
        return;
    }
    qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
    qputenv("WAYLAND_DISPLAY", kSocket);
    qputenv("XDG_SESSION_TYPE", "wayland");
    qunsetenv("QT_QPA_PLATFORM");
    if (withXWayland)
        qputenv("DISPLAY", display.toLatin1());
    else
        qunsetenv("DISPLAY");
}

WestonSession::~WestonSession() {
    if (weston_.state() == QProcess::NotRunning) return;
    weston_.terminate();
    // Five seconds to end by itself, then it is killed.
    if (!weston_.waitForFinished(5000)) {
        weston_.kill();
        weston_.waitForFinished(5000);
    }
}

QImage WestonSession::screenshot() const {
    QTemporaryDir into;
    QProcess shooter;
    shooter.setWorkingDirectory(into.path());
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    // A timeout, a failing tool or no picture gives a null image.
    if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0) return {};
    const QStringList files = QDir(into.path()).entryList({QStringLiteral("*.png")});
    if (files.isEmpty()) return {};
    return QImage(into.filePath(files.first())).convertToFormat(QImage::Format_RGB32);
}
