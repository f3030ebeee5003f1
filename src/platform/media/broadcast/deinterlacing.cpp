#include "platform/media/broadcast/deinterlacing.h"

#include <QTimer>
#include <QVariant>

#include "platform/media/engine/media_engine.h"

namespace {
// Right at the first picture the engine may not have the frame's facts yet: asked again.
constexpr int kAskAgainMs = 100;
constexpr int kMostAsks = 30;
}  // namespace

Deinterlacing::Deinterlacing(MediaEngine& engine) : QObject(&engine), engine_(engine) {
    askAgain_.setSingleShot(true);
    askAgain_.setInterval(kAskAgainMs);
    connect(&askAgain_, &QTimer::timeout, this, &Deinterlacing::ask);
    connect(&engine, &MediaEngine::loadAccepted, this, [this] {
        asked_ = 0;
        asks_ = 0;
        askAgain_.stop();
        set(false);
    });
    connect(&engine, &MediaEngine::pictureShown, this, [this] {
        asks_ = 0;
        ask();
    });
    connect(&engine, &MediaEngine::propertyRead, this, &Deinterlacing::frameRead);
}

void Deinterlacing::ask() {
    // The flag of the frame on screen: once the filter runs, the frames it gives are
    // progressive, so the flag is read only while none runs.
    if (active_) return;
    ++asks_;
    asked_ = engine_.readProperty(QStringLiteral("video-frame-info/interlaced"));
}

void Deinterlacing::frameRead(quint64 request, const QVariant& interlaced) {
    if (request == 0 || request != asked_) return;
    asked_ = 0;
    if (!interlaced.isValid() || interlaced.toString().isEmpty()) {
        if (asks_ < kMostAsks) askAgain_.start();
        return;
    }
    const bool flagged = interlaced.typeId() == QMetaType::Bool
                             ? interlaced.toBool()
                             : interlaced.toString() == QLatin1String("yes");
    if (flagged) set(true);
}

void Deinterlacing::set(bool on) {
    if (on == active_) return;
    active_ = on;
    engine_.setDeinterlacing(on);
    emit activeChanged(on);
}
