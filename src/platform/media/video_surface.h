#pragma once

#include <QWidget>

// The native windows that libmpv draws the picture into (its own video window
// goes inside one, see MpvSession). Drawing through the render API into a GL
// widget cost a full extra copy of every frame under software GL (twice the
// CPU of the engine's own window), and a GL window of the program's own still
// needed 30 MiB more memory than letting libmpv draw.
//
// There is one layer per engine the player switches between (see
// MediaPlayer): the layer of the engine that plays the channel shows, the
// other is hidden while its engine lets go of the channel before.
//
// It keeps its native windows, and libmpv's inside, when the picture goes full
// screen and back (see PictureArea). Never created on the offscreen platform.
class VideoSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLayers = 2;

    explicit VideoSurface(QWidget* parent = nullptr);

    // The id of a layer's window to give libmpv; makes the native window (and
    // its host's) if need be.
    qint64 nativeId(int layer);
    // The layer that shows from now on.
    void showLayer(int layer);
    int shownLayer() const { return shownLayer_; }

    // Hidden, the black area behind shows: a new channel never shows the last
    // picture of the one before, and an error stands on black.
    void blank();
    void showFrames();
    bool isBlank() const { return !isVisibleTo(parentWidget()); }

signals:
    // The native window of a layer is about to be destroyed (Qt destroys a
    // window's native windows as soon as it is closed, before any widget is
    // deleted). libmpv's window inside goes with it: an engine that draws
    // there must end before this returns.
    void layerWindowGoing(int layer);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* layers_[kLayers] = {};
    int shownLayer_ = 0;
};
