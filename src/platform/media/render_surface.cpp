/*
 * Draws the frames of several libmpv engines through the OpenGL render API into one framebuffer,
 * whose texture a child widget puts on the screen. Each attached layer has its own render context,
 * and all of them live in one OpenGL context that is current on an offscreen surface and shares
 * with the widgets' contexts. A callback from libmpv queues one renderFrames() call, which draws
 * the shown layer and takes the new frames of the others without drawing them.
 */
#include "platform/media/render_surface.h"

#include <mpv/render_gl.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLTextureBlitter>
#include <QOpenGLWidget>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <atomic>
#include <functional>

#include "platform/media/mpv_session.h"

namespace {

// The context is the one attach() hands over in the init parameters. It has to be current when a
// name is looked up, which attach() sees to before it creates the renderer.
void* procAddress(void* context, const char* name) {
    return reinterpret_cast<void*>(static_cast<QOpenGLContext*>(context)->getProcAddress(name));
}

// Shows the frame texture; the engines never draw here themselves.
class FrameView : public QOpenGLWidget {
public:
    explicit FrameView(QWidget* parent) : QOpenGLWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    // The blitter's GL objects belong to this widget's own context, which must be current while
    // they are destroyed.
    ~FrameView() override {
        makeCurrent();
        blitter_.destroy();
        doneCurrent();
    }
    // The view only borrows the texture from the surface's framebuffer. A texture of 0 leaves the
    // view black.
    void show(GLuint texture) {
        texture_ = texture;
        update();
    }

protected:
    void initializeGL() override { blitter_.create(); }
    void paintGL() override {
        QOpenGLFunctions* gl = context()->functions();
        gl->glClearColor(0, 0, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        if (!texture_ || !blitter_.isCreated()) return;
        blitter_.bind();
        // The engines draw with the first row at the top.
        blitter_.blit(texture_, QMatrix4x4(), QOpenGLTextureBlitter::OriginTopLeft);
        blitter_.release();
    }

private:
    QOpenGLTextureBlitter blitter_;
    GLuint texture_ = 0;
};

}  // namespace

// The environment variable forces true; otherwise the start of the platform name decides. With
// QT_QPA_PLATFORM empty, a session type of "wayland" gives true and any other gives "xcb" and so
// false. A list such as "wayland;xcb" counts by its first entry.
bool pictureIsDrawnByTheProgram() {
    if (qEnvironmentVariable("QUORVANE_VIDEO_OUTPUT").trimmed() == QLatin1String("libmpv"))
        return true;
    QByteArray platform = qgetenv("QT_QPA_PLATFORM").trimmed();
    // Qt's own choice: Wayland in a Wayland session (the program asks for X
    // where XWayland is there), X otherwise.
    if (platform.isEmpty()) platform = qgetenv("XDG_SESSION_TYPE") == "wayland" ? "wayland" : "xcb";
    return !platform.startsWith("xcb") && !platform.startsWith("offscreen") &&
           !platform.startsWith("minimal");
}

struct RenderSurface::Private {
    QOpenGLContext context;
    QOffscreenSurface offscreen;
    // The context is created at most once. After a failed attempt later calls go straight to the
    // isValid() test and return false.
    bool contextTried = false;
    FrameView* view = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> frame;  // the shown layer's frame, at the view's size
    mpv_render_context* renderers[kLayers] = {};
    // Atomic because libmpv may call frameReady() from a thread of its own, while renderFrames()
    // clears the flag on the widget's thread.
    std::atomic<bool> renderQueued{false};
};

RenderSurface::RenderSurface(QWidget* parent) : VideoLayers(parent), d(new Private) {
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setFocusPolicy(Qt::NoFocus);
    d->view = new FrameView(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->view);
}

RenderSurface::~RenderSurface() {
    // The renderers must go while the OpenGL context they were created in still exists, so they
    // are freed before d is destroyed. The framebuffer likewise needs that context current when it
    // is released.
    for (int layer = 0; layer < kLayers; ++layer) detach(layer);
    if (makeContextCurrent()) d->frame.reset();
}

bool RenderSurface::makeContextCurrent() {
    if (!d->contextTried) {
        d->contextTried = true;
        // Shared with the widgets' contexts, which then see the frame texture.
        QOpenGLContext* shared = QOpenGLContext::globalShareContext();
        if (!shared) {
            qWarning("media: Qt::AA_ShareOpenGLContexts is not set: no picture");
            return false;
        }
        d->context.setShareContext(shared);
        d->context.setFormat(shared->format());
        if (!d->context.create()) return false;
        d->offscreen.setFormat(d->context.format());
        d->offscreen.create();
    }
    return d->context.isValid() && d->context.makeCurrent(&d->offscreen);
}

bool RenderSurface::attach(int layer, MpvSession& session) {
    // A layer that has a renderer keeps it, whichever session is passed. To give the layer another
    // session, call detach() first.
    if (d->renderers[layer]) return true;
    if (!session.isValid() || !makeContextCurrent()) return false;
    mpv_opengl_init_params gl{procAddress, &d->context};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&d->renderers[layer], session.handle(), params) < 0) {
        // A null entry is what marks a layer as unattached for attach(), detach() and
        // renderFrames().
        d->renderers[layer] = nullptr;
        return false;
    }
    mpv_render_context_set_update_callback(d->renderers[layer], frameReady, this);
    return true;
}

// Call this before the layer's engine is destroyed: libmpv requires the render context to be freed
// before its core.
void RenderSurface::detach(int layer) {
    if (!d->renderers[layer]) return;
    // The render context's GL objects belong to the surface's context.
    makeContextCurrent();
    mpv_render_context_free(d->renderers[layer]);
    d->renderers[layer] = nullptr;
}

void RenderSurface::showLayer(int layer) {
    shownLayer_ = layer;
    // Rendered at once, so that the newly shown layer appears without waiting for its engine's
    // next frame.
    renderFrames();
}

void RenderSurface::resizeEvent(QResizeEvent* event) {
    VideoLayers::resizeEvent(event);
    // Queued, so the frame is drawn at the size the view has once the resize has been dealt with.
    QMetaObject::invokeMethod(this, "renderFrames", Qt::QueuedConnection);
}

// libmpv forbids calling its API from this callback, so it does no more than queue the rendering
// on the surface's thread.
void RenderSurface::frameReady(void* self) {
    auto* surface = static_cast<RenderSurface*>(self);
    // Many frames may come between two renders; one queued render serves them all.
    if (surface->d->renderQueued.exchange(true)) return;
    QMetaObject::invokeMethod(surface, "renderFrames", Qt::QueuedConnection);
}

void RenderSurface::renderFrames() {
    // Cleared before the work: a frame that arrives during the loop then queues another run
    // instead of being lost.
    d->renderQueued = false;
    if (!makeContextCurrent()) return;
    // The framebuffer is measured in device pixels: a view of 800 by 450 at a ratio of 1.5 needs
    // 1200 by 675.
    const QSize size = d->view->size() * d->view->devicePixelRatioF();
    const bool shows = isVisible() && !size.isEmpty();
    bool drawn = false;
    for (int layer = 0; layer < kLayers; ++layer) {
        mpv_render_context* renderer = d->renderers[layer];
        if (!renderer) continue;
        const bool newFrame = mpv_render_context_update(renderer) & MPV_RENDER_UPDATE_FRAME;
        // The shown layer is drawn even without a new frame, since a resize or a change of layer
        // needs its current picture again.
        if (layer == shownLayer_ && shows) {
            if (!d->frame || d->frame->size() != size)
                d->frame = std::make_unique<QOpenGLFramebufferObject>(size);
            mpv_opengl_fbo fbo{int(d->frame->handle()), size.width(), size.height(), 0};
            mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            mpv_render_context_render(renderer, params);
            drawn = true;
        } else if (newFrame) {
            // A frame nobody sees is taken all the same, or its engine waits for it.
            int skip = 1;
            mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            mpv_render_context_render(renderer, params);
        }
    }
    if (drawn) {
        // The widget's context reads the texture next; it must be complete.
        d->context.functions()->glFinish();
        d->view->show(d->frame->texture());
    } else if (!d->renderers[shownLayer_]) {
        // Without a renderer on the shown layer, the view would keep the last picture of another
        // one. A layer that has a renderer but is hidden or empty in size leaves the view as it
        // is.
        d->view->show(0);
    }
}

// Gives the picture last rendered into the framebuffer, in device pixels, and renders nothing new.
// The image is null before the first render or when the context can't be made current.
QImage RenderSurface::grabFrame() {
    if (!d->frame || !makeContextCurrent()) return {};
    // The engines draw with the first row at the top; toImage assumes GL's bottom-up rows.
    return d->frame->toImage(false).convertToFormat(QImage::Format_RGB32);
}
