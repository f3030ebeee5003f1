/*
 * Grabs pixels from the primary screen and reduces them to averages that tests can compare.
 * shoot() maps a widget's rectangle to screen coordinates for shootScreen(), and colourful()
 * judges what look() measured.
 */
#include "picture_probe.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

QImage shoot(QWidget* widget, QRect area) {
    if (area.isNull()) area = widget->rect();
    const QPoint origin = widget->mapToGlobal(area.topLeft());
    return shootScreen(QRect(origin, area.size()));
}

QImage shootScreen(QRect area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (area.isNull()) area = screen->geometry();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

Look look(const QImage& image, QRect except) {
    Look l;
    qint64 n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (except.contains(x, y)) continue;
            const QColor c = image.pixelColor(x, y);
            l.brightness += c.valueF();
            l.saturation += c.hsvSaturationF();
            // The brightest channel decides: 24, 10, 0 counts as black and 25, 0, 0 does not.
            l.blackShare += qMax(c.red(), qMax(c.green(), c.blue())) <= 24 ? 1 : 0;
            ++n;
        }
    // With no pixel counted, the sums stay 0 and the result is not colourful.
    if (n) {
        l.brightness /= n;
        l.saturation /= n;
        l.blackShare /= n;
    }
    return l;
}

bool colourful(const Look& l) { return l.brightness > 0.05 && l.saturation > 0.05; }
