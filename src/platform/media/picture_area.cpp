/*
 * Holds the video on black with a status line and a notice over it, and turns input into signals
 * for its owner. Escape and closing ask to leave full screen while the area is a window of its
 * own; otherwise they take the usual path. A resize fits the video first, then places both
 * readouts again.
 */
#include "platform/media/picture_area.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QWheelEvent>

#include "platform/media/picture_notice.h"

#include "platform/media/status_overlay.h"

PictureArea::PictureArea(QWidget* video, QWidget* parent) : QWidget(parent), video_(video) {
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setFocusPolicy(Qt::StrongFocus);
    if (video_) {
        video_->setParent(this);
        video_->setFocusProxy(nullptr);
    }
    overlay_ = new StatusOverlay(this);
    notice_ = new PictureNotice(this);
}

void PictureArea::resizeEvent(QResizeEvent*) {
    if (video_) video_->setGeometry(rect());
    overlay_->place();
    notice_->place();
}

void PictureArea::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && isWindow()) {
        emit leaveFullScreenRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PictureArea::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked();
    event->accept();
}

void PictureArea::closeEvent(QCloseEvent* event) {
    // Closing the full-screen window brings the picture back; the player owns it.
    if (isWindow()) {
        event->ignore();
        emit leaveFullScreenRequested();
        return;
    }
    QWidget::closeEvent(event);
}

void PictureArea::wheelEvent(QWheelEvent* event) {
    // The remainder is kept for the next event, so fine scrolling adds up: three deltas of 50 give
    // 0, 0 and 1 steps with 30 left over. Downward turns give negative steps.
    wheelEighths_ += event->angleDelta().y();
    const int steps = wheelEighths_ / 120;
    wheelEighths_ -= steps * 120;
    if (steps != 0) emit wheelTurned(steps);
    event->accept();
}
