#include "platform/window/window_services.h"

#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

namespace WindowServices {

void setStaysOnTop(QWidget* window, bool onTop) {
    if (!window) return;
    const bool wasVisible = window->isVisible();
    const QPoint position = window->pos();
    // Changing the flag re-creates the native window, which hides it; show it
    // again in the same place, as the native "topmost" call does in place.
    window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (wasVisible) {
        window->move(position);
        window->show();
    }
}

bool openWebAddress(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

}  // namespace WindowServices
