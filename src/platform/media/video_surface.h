#pragma once

#include <QOpenGLWidget>

struct mpv_handle;
struct mpv_render_context;

// Draws libmpv's frames through the render API. It only renders: the session
// that owns the mpv handle must outlive this widget. Never created on the
// offscreen platform, where QOpenGLWidget crashes Qt 6.4.
class VideoSurface : public QOpenGLWidget {
    Q_OBJECT
public:
    explicit VideoSurface(mpv_handle* mpv, QWidget* parent = nullptr);
    ~VideoSurface() override;

    // To be called before the QApplication is made. Full screen moves the
    // surface into a window of its own and back; with shared GL contexts Qt
    // keeps the surface's context across the move. Without, Qt destroys it,
    // and libmpv drops the video of the stream whose render context goes.
    static void shareContextsAcrossWindows();

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void releaseRenderContext();

    mpv_handle* mpv_;
    mpv_render_context* render_ = nullptr;
    QMetaObject::Connection contextGone_;
};
