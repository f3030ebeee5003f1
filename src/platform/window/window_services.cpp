#include "platform/window/window_services.h"

#include <QWidget>
#include <QWindow>

namespace WindowServices {

void setStaysOnTop(QWidget* window, bool onTop) {
    if (!window) return;
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, onTop);
    QWindow* handle = window->windowHandle();
    if (!handle) {
        // No native window yet: the flag goes into the one that will be made.
        window->setWindowFlags(flags);
        return;
    }
    // QWidget::setWindowFlags would destroy the native window and make a new
    // one: the window flickers, and tooltips stop showing for it. The native
    // window takes the flag in place instead (on X11 as the window manager's
    // "above" state); the widget only records it.
    window->overrideWindowFlags(flags);
    handle->setFlags(flags);
}

}  // namespace WindowServices
