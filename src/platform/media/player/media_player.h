#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>

#include "platform/media/engine/media_engine.h"
#include "platform/media/state/play_state.h"

class TrackChooser;

class LiveControls;

// The embedded media player object, on libmpv. Its members follow the player
// control that the page markup names: URL (write), playState (read),
// FullScreen (write). The states are those of PlayState.
class MediaPlayer : public QWidget {
    Q_OBJECT
public:
    using Params = QList<QPair<QString, QString>>;

    // What the player is made of, where a test asks for other parts.
    struct Parts {
        // Makes an engine core; null: one on libmpv, drawing as the platform allows.
        std::function<std::unique_ptr<MediaEngine>()> makeEngine;
        // Milliseconds, for the link's readings and the steps between bit
        // rates; null: a steady clock.
        std::function<qint64()> clock;
        // false: the engines go to the network themselves, as where the
        // environment names a proxy of its own.
        bool relayLinks = true;
    };

    // params: the PARAM elements of the page, name and value as written.
    explicit MediaPlayer(const Params& params, QWidget* parent = nullptr);
    MediaPlayer(const Params& params, Parts parts, QWidget* parent = nullptr);
    ~MediaPlayer() override;

    // Setting the URL starts the stream (autoStart); the previous stream is
    // torn down at once. Only network stream schemes are played; anything
    // else shows a status and plays nothing.
    void setURL(const QString& url);
    QString URL() const;

    PlayState playState() const;

    // Puts the picture full screen (Esc or a double click leaves). The player
    // goes full screen whatever it is doing; refusing it while nothing plays
    // (playState other than Playing) is the caller's decision.
    void setFullScreen(bool on);
    bool fullScreen() const;

    // The status line shown over the picture ("" when none).
    QString statusText() const;

    // Remote-control commands (keys, the wheel over the picture).
    // Pauses a playing stream and resumes a paused one; false (and nothing
    // happens) when nothing is playing or paused.
    bool togglePause();
    // Stops the channel as the control bar's 停止 does; 播放 starts it again.
    void stop();
    // The window names another channel than the one last asked for (the viewer steps through
    // its list): the picture is black until a channel is asked for again.
    void setAnotherNameShown(bool shown);
    int volume() const;
    void setVolume(int volume);  // held to 0..100; the control bar follows
    bool muted() const;
    void setMuted(bool muted);
    // What the readout shows after a change of volume or mute.
    QString volumeReadout() const;
    // A short readout over the picture (volume, channel name), gone after
    // msecs; the status line is left as it is.
    void showNotice(const QString& text, int msecs);
    QString noticeText() const;  // "" when no readout is shown
    // Pause that keeps the channel, back and forward within it, live, and recording.
    LiveControls* liveControls() const;
    // The programme, sound track and subtitles of the channel, as the viewer steps through them.
    TrackChooser* tracks() const;
    // The widget that holds the picture; inside a window of its own in full screen.
    QWidget* pictureWidget() const;

    // The engine's value of a libmpv property as text ("" when unknown); for
    // diagnostics and tests.
    QString engineProperty(const QString& name) const;
    // The decoded picture the channel shows now, at its own size (null when
    // none); for diagnostics and tests.
    QImage shownPicture() const;
    // The bit rate (BANDWIDTH, bit/s) of the HLS variant the channel plays
    // now; 0 when its address is not a master playlist.
    qint64 variantBandwidth() const;

signals:
    void playStateChanged(PlayState state);
    void statusTextChanged(const QString& text);
    void fullScreenChanged(bool on);
    // Every change of volume or mute, from the bar, the wheel or a command.
    void volumeChanged(int volume);
    void mutedChanged(bool muted);
    // A new address was given to the engine (each setURL that opens a stream).
    void streamOpened(const QString& url);

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Private;
    class Host;
    // Gives libmpv the picture's native window. Not done before the player is
    // shown: making the native window early made the host window's own too,
    // before the host had placed it, and the window manager then placed it
    // elsewhere.
    void attachPicture();
    void setUpPicture();
    void setUpTimers();
    void watchTheNetwork();
    void setUpLiveControls();
    void showLiveReadouts();
    std::unique_ptr<MediaEngine> makeEngine() const;
    void prepareEngine(int index);
    void wireSession(MediaEngine* session);
    void wireEnd(MediaEngine* session);
    // The channel's tables named no sound it could tell: opened again, probed.
    void reopenProbed();
    void reopenInPlace();
    void fileEnded(qint64 entry, MediaEngine::EndReason reason, qint64 inserted);
    // After the rack's switch: the core that plays now is shown and heard.
    void switched(bool takeBack);
    void giveUpTheChannel();
    void retry();
    void endEngineOfLayer(int layer);
    void wireControlBar();
    // Passes a change of state or status on to the overlay, the bar and the
    // signals.
    void publish();
    // A selected channel that dropped is opened again after a growing pause.
    void healIfDropped();

    std::unique_ptr<Private> d;
};
