#pragma once

#include <QByteArray>
#include <QObject>

struct mpv_handle;

// FFmpeg's log at its verbose level (libmpv's "debug"), heard by an idle core
// that is made before any other, as the player's FfmpegLog hears it at the
// level it asks for. Lines are handed on, on this thread.
class RequestsLogTap : public QObject {
    Q_OBJECT
public:
    RequestsLogTap();
    ~RequestsLogTap() override;

signals:
    void line(const QByteArray& level, const QByteArray& prefix, const QByteArray& text);

private:
    Q_INVOKABLE void drain();
    mpv_handle* mpv_ = nullptr;
};

// Made by main() first thing.
RequestsLogTap& logTap();
