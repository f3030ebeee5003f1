#pragma once

#include <QString>
#include <QVariant>

#include "platform/media/engine/media_engine.h"

struct mpv_handle;
struct mpv_event;
class DecoderTuning;

// One libmpv core, set up for untrusted live streams, with its events turned
// into Qt signals on the GUI thread. libmpv draws the picture itself, into a
// window of its own inside the native window it is given (VideoSurface), or
// the program draws the frames through the render API (RenderSurface).
class MpvSession : public MediaEngine {
    Q_OBJECT
public:
    enum class VideoOutput {
        NativeWindow,  // libmpv's own video window inside the given native window
        RenderApi,     // frames drawn by the program through libmpv's render API
        None,          // vo=null: decoding and events only (offscreen platform)
    };

    explicit MpvSession(VideoOutput output, QObject* parent = nullptr);
    ~MpvSession() override;

    bool isValid() const override { return mpv_ != nullptr; }
    // A core that draws into a native window ends before this returns, its
    // video output included: that window may go right after.
    void end() override;
    mpv_handle* handle() const { return mpv_; }

    // Every command and property change here is asynchronous: the core may be
    // busy tearing down the previous stream, and the UI thread never waits for
    // it. Request numbers are unique among all sessions: a player that switches
    // between sessions never mistakes one's answer for another's.
    quint64 load(const QString& url, bool paused, const Opening& how) override;
    void setReadAheadSeconds(double seconds) override;
    void stop() override;
    void setPaused(bool paused) override;
    void setVolume(int volume) override;
    void setMuted(bool muted) override;
    // Either way the picture keeps its display aspect.
    void setPictureFit(bool growToFit) override;
    void setDeinterlacing(bool on) override;
    void selectTrack(const QString& kind, qint64 id) override;
    // NativeWindow: the native window the picture goes into. Given once, before
    // the first stream; libmpv's own window appears in it from then on.
    void attachVideoWindow(qint64 windowId);

    QString propertyText(const QString& name) const override;
    quint64 readProperty(const QString& name) override;
    // Sets a property on the core's queue: text, whole number, number or flag.
    void setPropertyAsync(const char* name, const QVariant& value);

private:
    Q_INVOKABLE void drainEvents();
    void handleEvent(const mpv_event& event);
    void handlePropertyChange(const mpv_event& event);
    void handleCommandReply(const mpv_event& event);
    void fileEndedEvent(const mpv_event& event);
    void checkAddressBeforeOpening(quint64 hookId);
    void setOption(const char* name, const char* value);
    void setUp(VideoOutput output);
    void streamOpened(quint64 hookId);

    mpv_handle* mpv_ = nullptr;
    bool windowAttached_ = false;  // the core draws into a window of the caller's
    bool logToStderr_ = false;
    bool probing_ = false;  // the file being opened is probed
    DecoderTuning* decoder_ = nullptr;
};
