/*
 * Asks the X server where the window's inside begins on the root window, then takes off the frame
 * margin Qt knows; each step that gets no answer falls back to pos().
 */
#include "platform/window/window_origin.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>

QPoint windowOriginOnScreen(const QWidget* window) {
    const QPoint believed = window->pos();
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // winId() would make a native window for a widget that has none yet.
    if (!x11 || !x11->connection() || !window->testAttribute(Qt::WA_WState_Created))
        return believed;
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return believed;
    const auto native = static_cast<xcb_window_t>(window->winId());
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, native, screen->root, 0, 0), nullptr);
    if (!reply) return believed;
    // Inside at (105, 130), geometry() at (5, 30) and pos() at (0, 0) give (100, 100).
    const QPoint inside(reply->dst_x, reply->dst_y);
    std::free(reply);
    // The frame's margins are Qt's own and right even when the place is not.
    return inside - (window->geometry().topLeft() - believed);
}
