#pragma once

#include <QByteArray>

// What the desktop session tells through the environment about its displays.
struct DesktopSession {
    QByteArray qtPlatform;      // QT_QPA_PLATFORM, as the user set it
    QByteArray sessionType;     // XDG_SESSION_TYPE
    QByteArray waylandDisplay;  // WAYLAND_DISPLAY
    QByteArray x11Display;      // DISPLAY
};

DesktopSession desktopSessionFromEnvironment();

// The Qt platform the program asks for in this session, or empty for Qt's
// own choice. In a Wayland session with XWayland the program runs through X:
// libmpv draws its own window only into an X11 one (the leanest picture
// measured here), and the skinned options window places and shapes itself
// only there. A platform the user chose is kept.
QByteArray qtPlatformForSession(const DesktopSession& session);

// Sets QT_QPA_PLATFORM to the platform chosen for this session, if any;
// before the application object is made.
void chooseQtPlatformForSession();
