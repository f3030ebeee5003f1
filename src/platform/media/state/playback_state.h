#pragma once

#include <QtGlobal>

#include "platform/media/state/play_state.h"
#include "platform/media/state/playback_status.h"

// What the player object reports as playState and as the status line over the
// picture (as a value: the widgets word it), worked out from what libmpv tells
// about the file it plays. libmpv's events arrive late: after a channel switch,
// events of the previous stream are still queued, so every file event names its
// playlist entry and only the entry asked for last counts.
class PlaybackState {
public:
    PlayState playState() const;
    PlaybackStatus status() const;

    void engineMissing();
    void cleared();  // no address: nothing to play
    void refused();  // the address is not a network stream
    // A load is asked for by request number; libmpv answers with the
    // playlist entry it made (accepted) or refuses it.
    void loadRequested(quint64 request);
    // The next load goes to another libmpv core, whose entries are counted
    // apart and whose pause flag is the one given.
    void engineChanged(bool paused);
    // Back to a channel that another core kept playing: its entry is the
    // channel asked for, and it shows frames already.
    void channelKeptPlaying(qint64 entryId, bool paused, bool hasVideo);
    void loadAccepted(quint64 request, qint64 entryId);
    void loadRejected(quint64 request);
    void loadFailed();
    void stoppedByUser();
    void timedOut();

    // A channel that played and then dropped is opened again while it stays
    // selected: needsRetry() says when the player should try, retryRequested()
    // that it did, retriesExhausted() that it gives up.
    bool needsRetry() const { return phase_ == Phase::Retrying; }
    void retryRequested(quint64 request);
    void retriesExhausted();

    // The stream that plays is opened again in place, because what it carries changed (a
    // new programme table, another codec): no word over the picture it held until the new
    // one shows, and a failure heals as a drop does.
    void reopenedInPlace(quint64 request);

    void fileStarted(qint64 entryId);
    void fileLoaded();
    // What the opened stream carries; a stream without a picture says so over
    // the black area while it plays.
    void tracksKnown(bool hasVideo);
    void playbackRestarted();
    // The first picture of the stream is on the screen; playback itself may
    // start a little later (when the sound is ready).
    void pictureShown();
    // networkGaveUp: the network timeout had run out since the stream was asked
    // for; a stream that fails before its first frame then timed out.
    void fileEnded(qint64 entryId, bool eof, bool error, bool networkGaveUp = false);
    // The stream ended without a picture or a sound though its server answered:
    // no tracks, no data in its tracks, an answer that is no stream. As a
    // failure before the first frame; a channel being healed whose server
    // answers so a few times is given up (it is there, with nothing to play).
    void endedWithNothingToPlay(qint64 entryId);
    void fileRedirected(qint64 entryId, qint64 replacementId);
    void eofReached();

    void pauseChanged(bool paused);
    void pausedForCacheChanged(bool paused);
    // The picture waits for data the network has not brought yet (the engine
    // does not pause for its cache, so this is all it shows of a slow link).
    void starvedChanged(bool starved);
    void bufferingChanged(int percent);
    void cacheEndChanged(double seconds);
    void reconnecting();

    // True while a stream is being opened and has not shown a frame yet.
    bool isOpening() const { return phase_ == Phase::Connecting || phase_ == Phase::Opening; }
    // True once the stream asked for last has shown its first frame, until it ends.
    bool showsPicture() const { return phase_ == Phase::Running; }

private:
    enum class Phase {
        NoEngine,
        Idle,
        Refused,
        Connecting,  // asked for, libmpv has not started the entry yet
        Opening,     // started, first frame not shown yet
        Running,
        Ended,
        Failed,
        Stopped,
        Retrying,  // dropped after it played; waiting to open it again
    };
    bool isCurrent() const { return activeEntry_ == wantedEntry_ && wantedEntry_ >= 0; }
    void startConnecting(quint64 request);
    // The stream ended or failed without the viewer asking.
    void dropped(bool playedUntilNow);
    bool isLive() const {
        return isCurrent() && (phase_ == Phase::Opening || phase_ == Phase::Running);
    }

    Phase phase_ = Phase::Idle;
    quint64 pendingRequest_ = 0;
    qint64 wantedEntry_ = -1;
    qint64 activeEntry_ = -1;
    bool loaded_ = false;
    bool reopenedInPlace_ = false;
    bool pictureShown_ = false;
    bool audioOnly_ = false;
    bool paused_ = false;
    bool pausedForCache_ = false;
    bool starved_ = false;
    int bufferPercent_ = 0;
    bool reconnecting_ = false;
    // The selected channel has shown frames and is being brought back.
    bool healing_ = false;
    int hollowAnswers_ = 0;  // reopenings since it played that had nothing to play
    double cacheEnd_ = -1;
    double cacheEndAtDrop_ = -1;
    PlaybackStatus::Kind failure_ = PlaybackStatus::Kind::CannotPlay;
};
