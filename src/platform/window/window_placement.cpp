/*
 * Centres a window on its screen and tells an X11 window manager which commands the window offers.
 * Each job is done at once and may be repeated later, because the first try can come too early:
 * the centring waits in an event filter for a frame to appear, the hints are written again from
 * the event loop.
 */
#include "platform/window/window_placement.h"

#include <xcb/xcb.h>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The frame's corner is what move() takes, so the outer rectangle is centred: a 400 by 300 frame
// in a free area of 1920 by 1040 at (0, 0) goes to (760, 370).
void moveToMiddle(QWidget* window) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

// Places the window again once its frame is known, then goes.
class CentreWhenFramed : public QObject {
public:
    // As a child of the window it goes with it, even if no frame ever comes.
    explicit CentreWhenFramed(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Move && event->type() != QEvent::Resize) return false;
        // Equal sizes mean there is no frame yet, so it keeps waiting.
        if (window_->frameGeometry().size() == window_->geometry().size()) return false;
        // Removed before the move, which can itself send a Move event back into this filter.
        window_->removeEventFilter(this);
        moveToMiddle(window_);
        // Deletion waits for the event loop, since this object's own handler is still running.
        deleteLater();
        return false;
    }

private:
    QWidget* window_;
};

}  // namespace

void centreOnScreen(QWidget* window) {
    if (!window) return;
    moveToMiddle(window);
    // A frameless window never gets a size difference, so a watcher on it would wait for nothing.
    if (window->frameGeometry().size() == window->geometry().size() &&
        !window->windowFlags().testFlag(Qt::FramelessWindowHint))
        new CentreWhenFramed(window);
}

namespace {

void writeCommands(QWidget* window, WindowCommands commands) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!window || !x11 || !x11->connection()) return;
    xcb_connection_t* connection = x11->connection();
    // The Motif window manager hints, which every X window manager reads.
    enum : uint32_t {
        kFunctions = 1u << 0,
        kDecorations = 1u << 1,
        kFuncResize = 1u << 1,
        kFuncMove = 1u << 2,
        kFuncMinimize = 1u << 3,
        kFuncMaximize = 1u << 4,
        kFuncClose = 1u << 5,
        kDecorBorder = 1u << 1,
        kDecorResizeHandle = 1u << 2,
        kDecorTitle = 1u << 3,
        kDecorMinimize = 1u << 5,
        kDecorMaximize = 1u << 6,
    };
    // Flags, functions and decorations come first. Moving, border and title are in every set; with
    // minimise and close added the functions are 0x2C and the decorations 0x2A.
    uint32_t hints[5] = {kFunctions | kDecorations, kFuncMove, kDecorBorder | kDecorTitle, 0, 0};
    if (commands.resize) {
        hints[1] |= kFuncResize;
        hints[2] |= kDecorResizeHandle;
    }
    if (commands.minimise) {
        hints[1] |= kFuncMinimize;
        hints[2] |= kDecorMinimize;
    }
    if (commands.maximise) {
        hints[1] |= kFuncMaximize;
        hints[2] |= kDecorMaximize;
    }
    // Close has a function bit but no decoration bit.
    if (commands.close) hints[1] |= kFuncClose;
    static const char kName[] = "_MOTIF_WM_HINTS";
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::strlen(kName), kName), nullptr);
    if (!atom) return;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                        static_cast<xcb_window_t>(window->winId()), atom->atom, atom->atom, 32, 5,
                        hints);
    std::free(atom);
    // Requests are buffered by xcb and would otherwise wait for a later flush.
    xcb_flush(connection);
}

}  // namespace

void offerOnlyWindowCommands(QWidget* window, WindowCommands commands) {
    if (!window) return;
    writeCommands(window, commands);
    // Qt writes its own hints while it shows the window: once more after that.
    QTimer::singleShot(0, window, [window, commands] { writeCommands(window, commands); });
}
