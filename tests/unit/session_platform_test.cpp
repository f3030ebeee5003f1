// In a Wayland session with XWayland the program asks Qt for X; without an X display, or when
// the user chose a platform, Qt chooses.
#include "startup/rules/session_platform.h"

#include <gtest/gtest.h>

namespace {

TEST(SessionPlatform, XWaylandIsTakenUnlessTheUserChoseOrThereIsNoX) {
    const struct {
        DesktopSession session;
        const char* platform;
    } cases[] = {
        {{"", "wayland", "wayland-0", ":0"}, "xcb"},
        {{"", "", "wayland-1", ":1"}, "xcb"},             // WAYLAND_DISPLAY alone tells Wayland
        {{"", "Wayland", "", ":0"}, "xcb"},               // the session type alone too
        {{"", "wayland", "wayland-0", ""}, ""},           // no XWayland: Qt's Wayland platform
        {{"", "x11", "", ":0"}, ""},                      // an X session: Qt's own choice is X
        {{"", "", "", ""}, ""},                           // nothing at all
        {{"wayland", "wayland", "wayland-0", ":0"}, ""},  // the user's choice stays
        {{"offscreen", "", "", ""}, ""},
        {{" ", "wayland", "wayland-0", " "}, ""},  // blanks are no display
    };
    for (const auto& c : cases)
        EXPECT_EQ(qtPlatformForSession(c.session), QByteArray(c.platform))
            << "QT_QPA_PLATFORM=" << c.session.qtPlatform.constData()
            << " XDG_SESSION_TYPE=" << c.session.sessionType.constData()
            << " WAYLAND_DISPLAY=" << c.session.waylandDisplay.constData()
            << " DISPLAY=" << c.session.x11Display.constData();
}

}  // namespace
