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

void prepareColourKeyWindow(QWidget* window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        window->setAttribute(Qt::WA_TranslucentBackground);
}
