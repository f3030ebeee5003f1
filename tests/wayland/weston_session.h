#pragma once

#include <QImage>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A Wayland compositor of the test's own: weston's headless backend with its CPU renderer (so
// that the screen has pixels), with or without XWayland, in a runtime folder of its own. Once
// started, the environment is that of a Wayland desktop session: WAYLAND_DISPLAY,
// XDG_RUNTIME_DIR and XDG_SESSION_TYPE set, DISPLAY set to XWayland's display or removed, and
// no QT_QPA_PLATFORM, so that the program's own choice of platform is what decides.
class WestonSession {
public:
    explicit WestonSession(bool withXWayland);
    ~WestonSession();

    bool ok() const { return error_.isEmpty(); }
    QString errorString() const { return error_; }

    // The whole screen as the compositor shows it (weston's screenshooter).
    QImage screenshot() const;

private:
    QTemporaryDir runtime_;
    QProcess weston_;
    QString error_;
};
