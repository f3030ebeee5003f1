#pragma once

#include <QWidget>

class LiveBadge;
class PictureNotice;
class StatusOverlay;

// The picture with the status line over it. This is the part that goes full
// screen: it moves into the full-screen window and comes back on Esc, a double
// click, or an attempt to close that window.
class PictureArea : public QWidget {
    Q_OBJECT
public:
    // video: the widget that shows the frames (taken over), or null for a
    // plain black area.
    PictureArea(QWidget* video, QWidget* parent);

    QWidget* video() const { return video_; }
    StatusOverlay* overlay() const { return overlay_; }
    PictureNotice* notice() const { return notice_; }
    // "● 录制 00:01:23" and "延时 00:08", while they hold.
    LiveBadge* recordingBadge() const { return recording_; }
    LiveBadge* delayBadge() const { return delay_; }

signals:
    void leaveFullScreenRequested();
    void doubleClicked();
    // The wheel turned over the picture: whole notches, up positive.
    void wheelTurned(int steps);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QWidget* video_;
    StatusOverlay* overlay_;
    PictureNotice* notice_;
    LiveBadge* recording_;
    LiveBadge* delay_;
    int wheelEighths_ = 0;  // a notch is 120; touchpads send less at a time
};
