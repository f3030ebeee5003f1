#pragma once

#include <QWidget>

// The native window that libmpv draws the picture into (its own video window
// goes inside this one, see MpvSession). Drawing through the render API into a
// GL widget cost a full extra copy of every frame under software GL (twice the
// CPU of the engine's own window), and a GL window of the program's own still
// needed 30 MiB more memory than letting libmpv draw.
//
// It keeps its native window, and libmpv its own inside, when the picture
// goes full screen and back (see PictureArea). Never created on the offscreen
// platform.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);

    // The id to give libmpv; makes the native window (and its host's) if need be.
    qint64 nativeId();

    // Hidden, the black area behind shows: a new channel never shows the last
    // picture of the one before, and an error stands on black.
    void blank();
    void showFrames();
    bool isBlank() const { return !isVisibleTo(parentWidget()); }
};
