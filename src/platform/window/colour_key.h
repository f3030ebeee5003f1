#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>

class QWidget;

// Gives the window the shape of everything in it that is not painted in the
// key colour: those pixels are neither drawn nor clickable, as on a layered
// window with a colour key. The window is looked at in its screen's own
// pixels, and a pixel of the window's coordinates is kept only when none of
// the screen pixels it covers is see-through, so no key colour shows at a
// scale of 1.5 or 2 either. Call it again when what the window shows changes
// its outline; it follows the window to a screen of another scale by itself.
void applyColourKeyShape(QWidget* window, const QColor& key);

// Before the window is first shown: the window is drawn with an alpha
// channel and paints no background of its own, so the key colour is never
// drawn at all. The shape cuts the see-through parts on X11; where a
// compositor does not apply a window's shape to what it shows (weston's
// XWayland) or a shape only limits input (Wayland), they are clear.
void prepareColourKeyWindow(QWidget* window);

// A label that shows a picture whose key-coloured pixels are see-through: in
// a window drawn with an alpha channel it clears them (its own background
// included), elsewhere it draws them in the key colour for a shape to cut.
// The picture is scaled to the screen's pixels by the label itself, smoothly
// inside and with a hard edge against the key colour: a smooth scaling by the
// painter would mix the key into the pixels along the edge, which the shape
// cannot cut (yellowish fringes at a scale of 2). Without a picture it is a
// plain label.
class KeyedPictureLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    void setKeyedPicture(const QImage& picture, const QColor& key);
    // The picture as given, key colour included.
    const QImage& keyedPicture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& pictureInScreenPixels(const QSize& size, bool clearKey);

    QImage picture_;
    QColor key_;
    QImage scaled_;  // the last size asked for
    bool scaledClear_ = false;
};

// The picture at a size in screen pixels: smoothly scaled, each pixel either
// exactly the key colour (or clear, with clearKey) or opaque and free of it.
QImage keyedPictureScaled(const QImage& picture, const QColor& key, const QSize& size,
                          bool clearKey);
