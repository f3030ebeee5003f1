#include "platform/media/video_surface.h"

#include <mpv/render_gl.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QOpenGLContext>

namespace {

void* procAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(name)) : nullptr;
}

}  // namespace

VideoSurface::VideoSurface(mpv_handle* mpv, QWidget* parent) : QOpenGLWidget(parent), mpv_(mpv) {
    setAttribute(Qt::WA_NoSystemBackground);
}

void VideoSurface::shareContextsAcrossWindows() {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

VideoSurface::~VideoSurface() {
    // The render context holds GL objects of this widget's context: free it
    // with that context current, and before the session destroys the core.
    disconnect(contextGone_);
    if (render_) {
        makeCurrent();
        releaseRenderContext();
        doneCurrent();
    }
}

void VideoSurface::releaseRenderContext() {
    if (!render_) return;
    mpv_render_context_set_update_callback(render_, nullptr, nullptr);
    mpv_render_context_free(render_);
    render_ = nullptr;
}

void VideoSurface::initializeGL() {
    if (!mpv_ || render_) return;
    mpv_opengl_init_params glInit{procAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&render_, mpv_, params) < 0) {
        qWarning("media: no libmpv render context");
        render_ = nullptr;
        return;
    }
    // Should Qt give the widget a new GL context all the same, the render
    // context must go with the old one (libmpv then turns the video off).
    disconnect(contextGone_);
    contextGone_ = connect(
        context(), &QOpenGLContext::aboutToBeDestroyed, this,
        [this] {
            makeCurrent();
            releaseRenderContext();
            doneCurrent();
        },
        Qt::DirectConnection);
    // Called on libmpv's threads; the frame is drawn on the GUI thread. Without
    // "advanced control", so that libmpv never waits for this (GUI) thread while
    // the GUI thread is inside an ordinary libmpv call.
    mpv_render_context_set_update_callback(
        render_,
        [](void* self) {
            QMetaObject::invokeMethod(static_cast<VideoSurface*>(self), "update",
                                      Qt::QueuedConnection);
        },
        this);
}

void VideoSurface::paintGL() {
    if (!render_) return;
    const qreal ratio = devicePixelRatioF();
    mpv_opengl_fbo fbo{int(defaultFramebufferObject()), int(width() * ratio), int(height() * ratio),
                       0};
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context_render(render_, params);
}
