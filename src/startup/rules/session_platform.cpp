/*
 * Takes a snapshot of four environment variables, decides from that snapshot alone, and writes a
 * variable back only when the decision is not empty.
 */
#include "startup/rules/session_platform.h"

#include <QtGlobal>

DesktopSession desktopSessionFromEnvironment() {
    return {qgetenv("QT_QPA_PLATFORM"), qgetenv("XDG_SESSION_TYPE"), qgetenv("WAYLAND_DISPLAY"),
            qgetenv("DISPLAY")};
}

QByteArray qtPlatformForSession(const DesktopSession& session) {
    if (!session.qtPlatform.trimmed().isEmpty()) return {};
    const bool wayland = !session.waylandDisplay.trimmed().isEmpty() ||
                         session.sessionType.trimmed().toLower() == "wayland";
    // Both displays are needed: WAYLAND_DISPLAY=wayland-0 with DISPLAY=:0 gives xcb, while an
    // empty DISPLAY leaves the choice to Qt.
    if (wayland && !session.x11Display.trimmed().isEmpty()) return "xcb";
    return {};
}

void chooseQtPlatformForSession() {
    const QByteArray platform = qtPlatformForSession(desktopSessionFromEnvironment());
    if (!platform.isEmpty()) qputenv("QT_QPA_PLATFORM", platform);
}
