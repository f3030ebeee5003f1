#include "platform/media/picture/video_surface.h"

#include <QPlatformSurfaceEvent>
#include <QWindow>

#include "platform/media/engine/mpv_session.h"

namespace {

void paintBlack(QWidget* widget) {
    widget->setAutoFillBackground(true);
    QPalette black = widget->palette();
    black.setColor(QPalette::Window, Qt::black);
    widget->setPalette(black);
}

}  // namespace

VideoSurface::VideoSurface(QWidget* parent) : VideoLayers(parent) {
    // Native without making the player and its hosts native.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    paintBlack(this);
    // Clicks that libmpv's window lets through reach the picture area.
    setFocusPolicy(Qt::NoFocus);
    // Mapped at the picture's size beneath the layers, and raised over them when covering:
    // nothing is resized or mapped when the cover comes or goes.
    cover_ = new QWidget(this);
    cover_->setAttribute(Qt::WA_DontCreateNativeAncestors);
    cover_->setAttribute(Qt::WA_NativeWindow);
    paintBlack(cover_);
    cover_->setFocusPolicy(Qt::NoFocus);
    for (int i = 0; i < kLayers; ++i) {
        QWidget* layer = new QWidget(this);
        layer->setAttribute(Qt::WA_DontCreateNativeAncestors);
        layer->setAttribute(Qt::WA_NativeWindow);
        paintBlack(layer);
        layer->setFocusPolicy(Qt::NoFocus);
        layers_[i] = layer;
    }
    // Every layer stays mapped at the picture's size, the one that shows on
    // top. A layer shown only when its channel's first frame came was resized
    // by the X server then, and libmpv drew that frame again at the new size:
    // some 40 ms more per switch before the picture was on the screen.
    layers_[shownLayer_]->raise();
}

bool VideoSurface::attach(int layer, MpvSession& session) {
    const qint64 id = qint64(layers_[layer]->winId());
    if (QWindow* window = layers_[layer]->windowHandle()) {
        window->removeEventFilter(this);
        window->installEventFilter(this);
    }
    session.attachVideoWindow(id);
    return true;
}

bool VideoSurface::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::PlatformSurface &&
        static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() ==
            QPlatformSurfaceEvent::SurfaceAboutToBeDestroyed) {
        for (int layer = 0; layer < kLayers; ++layer)
            if (layers_[layer]->windowHandle() == watched) emit layerWindowGoing(layer);
    }
    return VideoLayers::eventFilter(watched, event);
}

void VideoSurface::showLayer(int layer) {
    if (layer == shownLayer_) return;
    layers_[layer]->raise();
    if (covered_) cover_->raise();
    shownLayer_ = layer;
}

void VideoSurface::setCovered(bool covered) {
    if (covered == covered_) return;
    covered_ = covered;
    if (covered)
        cover_->raise();
    else
        cover_->lower();
}

void VideoSurface::resizeEvent(QResizeEvent*) {
    cover_->setGeometry(rect());
    for (QWidget* layer : layers_) layer->setGeometry(rect());
}
