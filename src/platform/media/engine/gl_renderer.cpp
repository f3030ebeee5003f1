/*
 * Guesses from the environment and device nodes whether the CPU draws OpenGL; the variable that
 * forces software wins over hardware found.
 */
#include "platform/media/engine/gl_renderer.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace {

bool guessSoftware() {
    if (qEnvironmentVariable("LIBGL_ALWAYS_SOFTWARE") == QLatin1String("1")) return true;
    if (QFileInfo::exists(QStringLiteral("/dev/nvidiactl"))) return false;
    // QDir lists device nodes only when QDir::System is given.
    return QDir(QStringLiteral("/dev/dri"))
        .entryList({QStringLiteral("renderD*")}, QDir::System)
        .isEmpty();
}

}  // namespace

bool openGlIsSoftware() {
    static const bool software = guessSoftware();
    return software;
}
