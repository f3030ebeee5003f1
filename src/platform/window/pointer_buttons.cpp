/*
 * Makes a blocking round trip to the X server for the pointer's state and tests button 1 in the
 * reply's mask. With no X11 connection, screen or reply it answers true.
 */
#include "platform/window/pointer_buttons.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>

bool leftButtonHeldNow() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return true;
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return true;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, screen->root), nullptr);
    if (!reply) return true;
    const bool held = reply->mask & XCB_BUTTON_MASK_1;
    // xcb leaves the reply to the caller to free.
    std::free(reply);
    return held;
}
