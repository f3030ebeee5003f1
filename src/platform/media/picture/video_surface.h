#pragma once

#include "platform/media/picture/video_layers.h"

// The native windows that libmpv draws the picture into (its own video window
// goes inside one, see MpvSession). Drawing through the render API into a GL
// widget cost a full extra copy of every frame under software GL (twice the
// CPU of the engine's own window), and a GL window of the program's own still
// needed 30 MiB more memory than letting libmpv draw. X11 only: libmpv's own
// window needs an X display (see RenderSurface for the others).
//
// It keeps its native windows, and libmpv's inside, when the picture goes full
// screen and back (see PictureArea).
class VideoSurface : public VideoLayers {
    Q_OBJECT
public:
    explicit VideoSurface(QWidget* parent = nullptr);

    // Gives the engine the layer's native window (made if need be, with its
    // host's).
    bool attach(int layer, MpvSession& session) override;
    void showLayer(int layer) override;
    int shownLayer() const override { return shownLayer_; }
    void setCovered(bool covered) override;
    bool drawsIntoNativeWindows() const override { return true; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* layers_[kLayers] = {};
    QWidget* cover_ = nullptr;  // a native window of its own: only those show over libmpv's
    bool covered_ = false;
    int shownLayer_ = 0;
};
