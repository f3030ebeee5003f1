#pragma once

#include "platform/window/colour_key.h"

// A label (text or picture) that reports a click: a left-button press and
// release on it, as a picture or a link on a form does.
class ClickableLabel : public KeyedPictureLabel {
    Q_OBJECT
public:
    using KeyedPictureLabel::KeyedPictureLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool pressed_ = false;
};
