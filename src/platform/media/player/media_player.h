#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <memory>

#include "platform/media/engine/mpv_session.h"
#include "platform/media/player/play_state.h"

class PlaylistFetch;

// The embedded media player object, on libmpv. Its members follow the player
// control that the page markup names: URL (write), playState (read),
// FullScreen (write). The states are those of PlayState.
class MediaPlayer : public QWidget {
    Q_OBJECT
public:
    using Params = QList<QPair<QString, QString>>;

    // params: the PARAM elements of the page, name and value as written.
    explicit MediaPlayer(const Params& params, QWidget* parent = nullptr);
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
    // Gives libmpv the picture's native window. Not done before the player is
    // shown: making the native window early made the host window's own too,
    // before the host had placed it, and the window manager then placed it
    // elsewhere.
    void attachPicture();
    std::unique_ptr<MpvSession> makeSession() const;
    void prepareSession(int index);
    void wireSession(MpvSession* session);
    // What each core holds, whichever plays the channel asked for.
    void wireEngineFacts(int index);
    // Before a load: the core that plays now lets go of its channel or keeps
    // it, and another one (made if need be) takes the channel asked for. True
    // when that core still plays it (the channel just left): nothing to load.
    bool switchEngines();
    void stopEngine(int index);
    void giveUpTheChannel();
    // A core's relay goes with the stream that needed it.
    void dropRelay(int index);
    QList<QUrl> channelAddresses(const QString& url, const MpvSession::Opening& how) const;
    // Loads url into a core, with the channel's facts in that core made anew.
    // relayed: its requests go through the core's LinkRelay.
    quint64 loadInto(int index, const QString& url, bool paused, MpvSession::Opening how,
                     bool relayed = false);
    // An answer no demuxer took: the program reads it itself, and a playlist
    // is handed to the engine as the media playlist it names.
    void readPlaylist(qint64 endedEntry);
    void playlistRead(const PlaylistFetch& fetch);
    // Opens one of the bit rates of the channel the core holds.
    void openVariant(int index, int variant);
    // The channel's engine reports its buffer: a picture starved of data, a
    // step to another bit rate.
    void linkSampled(int index, const MpvSession::LinkSample& sample);
    void stepToVariant(int variant);
    void holdForStep();
    // Times a download of the next bit rate's newest segment (see LinkProbe).
    void probeNextVariant();
    // Steps up once the variant's playlist lists a new segment.
    void stepUpWithANewSegment(int variant);
    void finishVariantStep();
    void giveUpStepUp();
    void stepFailed();
    void cancelVariantStep();
    void stopAfterTheSwitch(int index);
    void stopWhatWasPutOff();
    // Makes the first core if need be; false when there is none to play with.
    bool haveEngine();
    void endEngineOfLayer(int layer);
    void wireControlBar();
    // Passes a change of state or status on to the overlay, the bar and the
    // signals.
    void publish();
    // A selected channel that dropped is opened again after a growing pause.
    void healIfDropped();

    struct Private;
    std::unique_ptr<Private> d;
};
