#include "platform/media/picture/render_surface.h"

#include <mpv/render_gl.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <atomic>
#include <functional>

#include "platform/media/engine/mpv_session.h"

namespace {

void* procAddress(void* context, const char* name) {
    return reinterpret_cast<void*>(static_cast<QOpenGLContext*>(context)->getProcAddress(name));
}

// Shows the frame, read back from the engines' texture, as a picture among
// the other widgets. (A GL widget made the whole window an OpenGL surface, and
// on Wayland Qt 6.4 then draws no title bar for it: no moving, minimising or
// closing by mouse. The window keeps its plain surface and its title bar so.)
class FrameView : public QWidget {
public:
    explicit FrameView(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFocusPolicy(Qt::NoFocus);
    }
    void show(const QImage& frame) {
        frame_ = frame;
        update();
    }
    const QImage& frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (frame_.isNull())
            painter.fillRect(rect(), Qt::black);
        else
            painter.drawImage(rect(), frame_);
    }

private:
    QImage frame_;
};

}  // namespace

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
    bool contextTried = false;
    FrameView* view = nullptr;
    std::unique_ptr<QOpenGLFramebufferObject> frame;  // the shown layer's frame, at the view's size
    // Read back in turn: the one the view does not hold is written without a copy.
    QImage pixels[2];
    int nextPixels = 0;
    mpv_render_context* renderers[kLayers] = {};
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
    for (int layer = 0; layer < kLayers; ++layer) detach(layer);
    if (makeContextCurrent()) d->frame.reset();
}

bool RenderSurface::makeContextCurrent() {
    if (!d->contextTried) {
        d->contextTried = true;
        // The frames are read back from this context alone; sharing (where
        // the program asks Qt for it) costs nothing more.
        if (QOpenGLContext* shared = QOpenGLContext::globalShareContext()) {
            d->context.setShareContext(shared);
            d->context.setFormat(shared->format());
        }
        if (!d->context.create()) return false;
        d->offscreen.setFormat(d->context.format());
        d->offscreen.create();
    }
    return d->context.isValid() && d->context.makeCurrent(&d->offscreen);
}

bool RenderSurface::attach(int layer, MpvSession& session) {
    if (d->renderers[layer]) return true;
    if (!session.isValid() || !makeContextCurrent()) return false;
    mpv_opengl_init_params gl{procAddress, &d->context};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &gl},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&d->renderers[layer], session.handle(), params) < 0) {
        d->renderers[layer] = nullptr;
        return false;
    }
    mpv_render_context_set_update_callback(d->renderers[layer], frameReady, this);
    return true;
}

void RenderSurface::detach(int layer) {
    if (!d->renderers[layer]) return;
    // The render context's GL objects belong to the surface's context.
    makeContextCurrent();
    mpv_render_context_free(d->renderers[layer]);
    d->renderers[layer] = nullptr;
}

void RenderSurface::showLayer(int layer) {
    shownLayer_ = layer;
    renderFrames();
}

void RenderSurface::setCovered(bool covered) {
    if (covered == covered_) return;
    covered_ = covered;
    renderFrames();
}

void RenderSurface::resizeEvent(QResizeEvent* event) {
    VideoLayers::resizeEvent(event);
    QMetaObject::invokeMethod(this, "renderFrames", Qt::QueuedConnection);
}

void RenderSurface::frameReady(void* self) {
    auto* surface = static_cast<RenderSurface*>(self);
    // Many frames may come between two renders; one queued render serves them all.
    if (surface->d->renderQueued.exchange(true)) return;
    QMetaObject::invokeMethod(surface, "renderFrames", Qt::QueuedConnection);
}

void RenderSurface::renderFrames() {
    d->renderQueued = false;
    if (!makeContextCurrent()) return;
    const QSize size = d->view->size() * d->view->devicePixelRatioF();
    const bool shows = isVisible() && !size.isEmpty();
    bool drawn = false;
    for (int layer = 0; layer < kLayers; ++layer) {
        mpv_render_context* renderer = d->renderers[layer];
        if (!renderer) continue;
        const bool newFrame = mpv_render_context_update(renderer) & MPV_RENDER_UPDATE_FRAME;
        if (layer == shownLayer_ && shows && !covered_) {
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
        d->view->show(readFrame(size));
    } else if (!d->renderers[shownLayer_] || covered_) {
        d->view->show({});
    }
}

QImage RenderSurface::readFrame(const QSize& size) {
    // Desktop GL reads in the order of the window's own pixels; GLES reads RGBA.
    const bool es = d->context.isOpenGLES();
    const QImage::Format format = es ? QImage::Format_RGBX8888 : QImage::Format_RGB32;
    QImage& pixels = d->pixels[d->nextPixels];
    d->nextPixels ^= 1;
    if (pixels.size() != size || pixels.format() != format) pixels = QImage(size, format);
    QOpenGLFunctions* gl = d->context.functions();
    d->frame->bind();
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // The engines draw with the first row at the top: no flip.
    gl->glReadPixels(0, 0, size.width(), size.height(), es ? GL_RGBA : GL_BGRA, GL_UNSIGNED_BYTE,
                     pixels.bits());
    d->frame->release();
    pixels.setDevicePixelRatio(d->view->devicePixelRatioF());
    return pixels;
}

QImage RenderSurface::grabFrame() {
    const QImage& shown = d->view->frame();
    return shown.isNull() ? QImage() : shown.convertToFormat(QImage::Format_RGB32);
}
