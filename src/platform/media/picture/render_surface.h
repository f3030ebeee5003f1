#pragma once

#include <QImage>
#include <memory>

#include "platform/media/picture/video_layers.h"

// The picture drawn by the program itself, through libmpv's render API: where
// libmpv cannot make a window of its own inside ours (a Wayland session
// without X; libmpv's own window needs X11).
//
// The engines render on an OpenGL context of the surface's own into a frame
// texture, which is read back and shown as a picture by a plain widget. The
// widget is drawn with the other widgets, so the main window's buttons over
// the picture's bottom edge stay on top (a native GL window covered them), the
// window keeps its plain surface (and on Wayland its title bar), and the
// engines' context lives as long as the surface: moving the picture into the
// full-screen window and back keeps every engine drawing.
// Before the application object is made: whether the player will draw the
// picture itself on the platform Qt is about to take, so that the program sets
// Qt::AA_ShareOpenGLContexts (which makes an OpenGL context at start: not
// where libmpv draws).
bool pictureIsDrawnByTheProgram();

class RenderSurface : public VideoLayers {
    Q_OBJECT
public:
    explicit RenderSurface(QWidget* parent = nullptr);
    ~RenderSurface() override;

    // False when no OpenGL context can be had here or libmpv refuses it.
    bool attach(int layer, MpvSession& session) override;
    // Frees the layer's render context; libmpv requires that before its
    // engine ends.
    void detach(int layer) override;
    void showLayer(int layer) override;
    int shownLayer() const override { return shownLayer_; }
    void setCovered(bool covered) override;
    bool drawsIntoNativeWindows() const override { return false; }

    // The frame the surface shows now, as the engine drew it (black where there
    // is none); tests read it where they cannot read the screen (Wayland).
    QImage grabFrame();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Called from libmpv's threads when a layer has a new frame.
    static void frameReady(void* self);
    Q_INVOKABLE void renderFrames();
    // The shown layer's frame as pixels, the context current.
    QImage readFrame(const QSize& size);
    bool makeContextCurrent();

    struct Private;
    std::unique_ptr<Private> d;
    int shownLayer_ = 0;
    bool covered_ = false;
};
