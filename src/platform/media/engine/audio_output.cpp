/*
 * Looks for the sockets, variables and device nodes that sound servers and drivers leave on a
 * machine, without connecting to or opening any, and joins the outputs found into one list.
 */
#include "platform/media/engine/audio_output.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

namespace {

QString runtimeDir() { return qEnvironmentVariable("XDG_RUNTIME_DIR"); }

bool hasPipeWire() {
    const QString name = qEnvironmentVariable("PIPEWIRE_REMOTE", QStringLiteral("pipewire-0"));
    if (QDir::isAbsolutePath(name)) return QFileInfo::exists(name);
    return !runtimeDir().isEmpty() && QFileInfo::exists(runtimeDir() + QLatin1Char('/') + name);
}

bool hasPulseAudio() {
    // A set variable counts by itself, as the server it names need not have a socket here.
    if (qEnvironmentVariableIsSet("PULSE_SERVER")) return true;
    return !runtimeDir().isEmpty() &&
           QFileInfo::exists(runtimeDir() + QStringLiteral("/pulse/native"));
}

// A playback device of the kernel's sound drivers: /dev/snd/pcmC<card>D<device>p.
bool hasAlsaPlaybackDevice() {
    // Device nodes are not regular files: without QDir::System the listing would leave them out.
    return !QDir(QStringLiteral("/dev/snd"))
                .entryList({QStringLiteral("pcmC*D*p")}, QDir::System | QDir::Files)
                .isEmpty();
}

}  // namespace

QString audioOutputForThisMachine() {
    QStringList outputs;
    // libmpv tries outputs in list order, so sound servers precede the bare device: PipeWire and
    // ALSA alone give "pipewire,alsa".
    if (hasPipeWire()) outputs << QStringLiteral("pipewire");
    if (hasPulseAudio()) outputs << QStringLiteral("pulse");
    if (hasAlsaPlaybackDevice()) outputs << QStringLiteral("alsa");
    if (outputs.isEmpty()) return QStringLiteral("null");
    return outputs.join(QLatin1Char(','));
}
