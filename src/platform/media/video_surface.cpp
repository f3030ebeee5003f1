#include "platform/media/video_surface.h"

VideoSurface::VideoSurface(QWidget* parent) : QWidget(parent) {
    // Native without making the player and its hosts native.
    setAttribute(Qt::WA_DontCreateNativeAncestors);
    setAttribute(Qt::WA_NativeWindow);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // Clicks that libmpv's window lets through reach the picture area.
    setFocusPolicy(Qt::NoFocus);
}

qint64 VideoSurface::nativeId() { return qint64(winId()); }

void VideoSurface::blank() { hide(); }

void VideoSurface::showFrames() {
    if (isBlank()) show();
}
