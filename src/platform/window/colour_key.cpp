#include "platform/window/colour_key.h"

#include <QBitmap>
#include <QEvent>
#include <QPainter>
#include <QRegion>
#include <QWidget>
#include <QtMath>
#include <vector>

namespace {

// Where a window pixel's edge falls among the screen's pixels. Qt rounds each
// edge of a widget and of a window's shape this way at any scale, so window
// pixel i covers the screen pixels [edge(i), edge(i + 1)).
std::vector<int> screenEdges(int count, qreal scale) {
    std::vector<int> edges(size_t(count) + 1);
    for (int i = 0; i <= count; ++i) edges[size_t(i)] = qRound(i * scale);
    return edges;
}

// Shapes the window again when it moves to a screen of another scale: Qt
// tells a widget so before and after its native window exists.
class ShapeFollowsScreens : public QObject {
public:
    ShapeFollowsScreens(QWidget* window, const QColor& key) : QObject(window), key_(key) {
        window->installEventFilter(this);
    }
    void setKey(const QColor& key) { key_ = key; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ScreenChangeInternal && watched == parent())
            applyColourKeyShape(static_cast<QWidget*>(watched), key_);
        return false;
    }

private:
    QColor key_;
};

}  // namespace

void applyColourKeyShape(QWidget* window, const QColor& key) {
    if (!window || window->size().isEmpty()) return;
    const qreal scale = window->devicePixelRatioF();
    const QSize size = window->size();
    const std::vector<int> xs = screenEdges(size.width(), scale);
    const std::vector<int> ys = screenEdges(size.height(), scale);

    // IgnoreMask: a mask set earlier must not hide the parts that are to show
    // again. Pixels nothing paints stay clear.
    QImage screen(xs.back(), ys.back(), QImage::Format_ARGB32_Premultiplied);
    screen.setDevicePixelRatio(scale);
    screen.fill(Qt::transparent);
    window->render(&screen, QPoint(), QRegion(),
                   QWidget::DrawWindowBackground | QWidget::DrawChildren | QWidget::IgnoreMask);

    const QRgb keyPixel = key.rgb() | 0xff000000u;
    auto seeThrough = [keyPixel](QRgb pixel) { return qAlpha(pixel) == 0 || pixel == keyPixel; };
    // One pixel per window pixel: the key colour where any screen pixel under
    // it is see-through.
    QImage cut(size, QImage::Format_RGB32);
    cut.fill(Qt::black);
    for (int y = 0; y < size.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(cut.scanLine(y));
        for (int sy = ys[size_t(y)]; sy < ys[size_t(y) + 1]; ++sy) {
            const auto* in = reinterpret_cast<const QRgb*>(screen.constScanLine(sy));
            for (int x = 0; x < size.width(); ++x)
                for (int sx = xs[size_t(x)]; sx < xs[size_t(x) + 1]; ++sx)
                    if (seeThrough(in[sx])) {
                        out[x] = keyPixel;
                        break;
                    }
        }
    }
    // MaskInColor: the key colour's pixels are the ones left out of the region.
    const QRegion shape(QBitmap::fromImage(cut.createMaskFromColor(keyPixel, Qt::MaskInColor)));
    if (shape.isEmpty()) return;  // nothing but key colour: keep the window reachable
    window->setMask(shape);

    for (QObject* child : window->children()) {
        if (auto* follower = dynamic_cast<ShapeFollowsScreens*>(child)) {
            follower->setKey(key);
            return;
        }
    }
    new ShapeFollowsScreens(window, key);
}

void prepareColourKeyWindow(QWidget* window) {
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAutoFillBackground(false);
}

QImage keyedPictureScaled(const QImage& picture, const QColor& key, const QSize& size,
                          bool clearKey) {
    QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb keyRgb = key.rgb() & 0xffffffu;
    // Clear first, so that scaling mixes the picture's own colours only and
    // the key shows as a fall of coverage along the edge.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xffffffu) == keyRgb) line[x] = 0;
    }
    if (image.size() != size && !size.isEmpty())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb keyed = clearKey ? 0 : (keyRgb | 0xff000000u);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) < 128) {
                line[x] = keyed;
            } else {
                const QRgb colour = qUnpremultiply(line[x]);
                line[x] = qRgb(qRed(colour), qGreen(colour), qBlue(colour));
            }
        }
    }
    return image;
}

void KeyedPictureLabel::setKeyedPicture(const QImage& picture, const QColor& key) {
    picture_ = picture;
    key_ = key;
    scaled_ = QImage();
    update();
}

const QImage& KeyedPictureLabel::pictureInScreenPixels(const QSize& size, bool clearKey) {
    if (scaled_.size() != size || scaledClear_ != clearKey) {
        scaled_ = keyedPictureScaled(picture_, key_, size, clearKey);
        scaledClear_ = clearKey;
    }
    return scaled_;
}

void KeyedPictureLabel::paintEvent(QPaintEvent* event) {
    if (picture_.isNull()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const qreal scale = painter.device()->devicePixelRatioF();
    // The picture covers the screen pixels from the rounded place of its
    // corner to the rounded place of the opposite one, one picture pixel on
    // each: drawn 1:1, the painter mixes nothing.
    const QPointF origin = painter.deviceTransform().map(QPointF(0, 0));
    const QPoint first(qRound(origin.x()), qRound(origin.y()));
    const QSize size(qRound(origin.x() + picture_.width() * scale) - first.x(),
                     qRound(origin.y() + picture_.height() * scale) - first.y());
    if (size.isEmpty()) return;
    const bool clearKey = window()->testAttribute(Qt::WA_TranslucentBackground);
    const QImage& shown = pictureInScreenPixels(size, clearKey);
    // Clear pixels replace what lies below (the label's own background).
    if (clearKey) painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRectF((QPointF(first) - origin) / scale, QSizeF(size) / scale), shown);
}
