#include "platform/media/picture/picture_area.h"

#include <QKeyEvent>
#include <QWheelEvent>
#include <initializer_list>

#include "platform/media/picture/live_badge.h"
#include "platform/media/picture/picture_notice.h"
#include "platform/media/picture/status_overlay.h"
#include "platform/media/picture/video_layers.h"

PictureArea::PictureArea(QWidget* video, QWidget* parent) : QWidget(parent), video_(video) {
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setFocusPolicy(Qt::StrongFocus);
    // The focus stop of the player: a screen reader names it and tells its keys.
    setAccessibleName(QStringLiteral("电视画面"));
    setAccessibleDescription(QStringLiteral(
        "上下键换台，数字键选台，空格键暂停，S 键停止，M 键静音，F 键全屏，Esc 键退出全屏，"
        "A 键换伴音，T 键换字幕，V 键开关字幕，P 键换节目，左右键后退或前进 10 秒，"
        "Shift 加左右键 60 秒，End 键回到直播，R 键开始或停止录制"));
    if (video_) {
        video_->setParent(this);
        video_->setFocusProxy(nullptr);
    }
    overlay_ = new StatusOverlay(this);
    notice_ = new PictureNotice(this);
    recording_ = new LiveBadge("#FF4A3D", 0, this);
    delay_ = new LiveBadge("#F0F0F0", 1, this);
    if (auto* layers = qobject_cast<VideoLayers*>(video_);
        layers && layers->drawsIntoNativeWindows()) {
        // A native window of its own too: Qt then moves it, with the windows
        // inside (the engine draws into one), between the player and the
        // full-screen window. Native windows inside a plain widget stayed in
        // the full-screen window when the picture came back.
        setAttribute(Qt::WA_DontCreateNativeAncestors);
        setAttribute(Qt::WA_NativeWindow);
        // Over a native picture only a native window shows; made after the
        // picture, it stacks above it.
        overlay_->setAttribute(Qt::WA_DontCreateNativeAncestors);
        overlay_->setAttribute(Qt::WA_NativeWindow);
        for (QWidget* readout : std::initializer_list<QWidget*>{notice_, recording_, delay_}) {
            readout->setAttribute(Qt::WA_DontCreateNativeAncestors);
            readout->setAttribute(Qt::WA_NativeWindow);
        }
    }
}

void PictureArea::resizeEvent(QResizeEvent*) {
    if (video_) video_->setGeometry(rect());
    overlay_->place();
    notice_->place();
    recording_->place();
    delay_->place();
}

void PictureArea::keyPressEvent(QKeyEvent* event) {
    // Leaving full screen is a no-op for the player when not full screen.
    if (event->key() == Qt::Key_Escape) {
        emit leaveFullScreenRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PictureArea::mouseDoubleClickEvent(QMouseEvent* event) {
    emit doubleClicked();
    event->accept();
}

void PictureArea::wheelEvent(QWheelEvent* event) {
    wheelEighths_ += event->angleDelta().y();
    const int steps = wheelEighths_ / 120;
    wheelEighths_ -= steps * 120;
    if (steps != 0) emit wheelTurned(steps);
    event->accept();
}
