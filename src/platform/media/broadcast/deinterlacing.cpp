#include "platform/media/broadcast/deinterlacing.h"

#include <QVariant>

#include "platform/media/engine/media_engine.h"

Deinterlacing::Deinterlacing(MediaEngine& engine) : QObject(&engine), engine_(engine) {
    connect(&engine, &MediaEngine::loadAccepted, this, [this] {
        asked_ = 0;
        set(false);
    });
    // The flag of the frame on screen: once the filter runs, the frames it gives are
    // progressive, so the flag is read only while none runs.
    connect(&engine, &MediaEngine::pictureShown, this, [this] {
        if (!active_) asked_ = engine_.readProperty(QStringLiteral("video-frame-info/interlaced"));
    });
    connect(&engine, &MediaEngine::propertyRead, this, &Deinterlacing::frameRead);
}

void Deinterlacing::frameRead(quint64 request, const QVariant& interlaced) {
    if (request == 0 || request != asked_) return;
    asked_ = 0;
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
