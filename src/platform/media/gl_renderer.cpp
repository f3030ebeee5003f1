/*
 * Judges OpenGL by the renderer name that a throwaway context reports on an offscreen surface.
 */
#include "platform/media/gl_renderer.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace {

bool askRenderer() {
    QOpenGLContext context;
    if (!context.create()) return true;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return true;
    const auto* text = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // A null name becomes empty and counts as software; lower-casing lets "Software Rasterizer"
    // match "software".
    const QByteArray renderer = QByteArray(text ? text : "").toLower();
    context.doneCurrent();
    return renderer.isEmpty() || renderer.contains("llvmpipe") || renderer.contains("softpipe") ||
           renderer.contains("swrast") || renderer.contains("software");
}

}  // namespace

bool openGlIsSoftware() {
    // Initialised on the first call, which needs a running QGuiApplication and belongs on the GUI
    // thread, where offscreen surfaces are created.
    static const bool software = askRenderer();
    return software;
}
