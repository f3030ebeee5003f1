#include "platform/window/colour_key.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QImage>
#include <QRegion>
#include <QWidget>

void applyColourKeyShape(QWidget* window, const QColor& key) {
    if (!window || window->size().isEmpty()) return;
    // Rendered at one image pixel per device-independent pixel, so the mask is
    // in the window's own coordinates whatever the screen's scale. IgnoreMask:
    // a mask set earlier must not hide the parts that are to show again.
    QImage image(window->size(), QImage::Format_RGB32);
    image.fill(key);
    window->render(&image, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);
    // MaskInColor: the key colour's pixels are the ones left out of the region.
    const QRegion shape(QBitmap::fromImage(image.createMaskFromColor(key.rgb(), Qt::MaskInColor)));
    if (shape.isEmpty()) return;  // nothing but key colour: keep the window reachable
    window->setMask(shape);
}

namespace {
bool drawnWithAlpha() { return QGuiApplication::platformName() != QLatin1String("xcb"); }
}  // namespace

void prepareColourKeyWindow(QWidget* window) {
    if (!drawnWithAlpha()) return;
    window->setAttribute(Qt::WA_TranslucentBackground);
    // The key colour as background is for the shape's sake only: the shape is
    // worked out over a key-filled image whatever the window paints.
    window->setAutoFillBackground(false);
}

QPixmap keyedPicture(QPixmap picture, const QColor& key) {
    if (!drawnWithAlpha() || picture.isNull()) return picture;
    QImage image = picture.toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb keyRgb = key.rgb() & 0xffffff;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xffffff) == keyRgb) line[x] = 0;
    }
    return QPixmap::fromImage(image);
}
