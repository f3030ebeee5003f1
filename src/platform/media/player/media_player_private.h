#pragma once

// What the parts of the player object share (see media_player.h): its two
// files are the engines and the channel on one side, and the picture, the
// readouts and the controls on the other.
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <memory>
#include <optional>

#include "platform/media/channel/multi_rate_channel.h"
#include "platform/media/channel/request_budget.h"
#include "platform/media/player/media_player.h"
#include "platform/media/player/player_params.h"
#include "platform/media/rack/engine_rack.h"
#include "platform/media/state/playback_state.h"

class FullScreenWindow;
class LiveControls;
class ProgrammeFollower;
class TrackChooser;
class MiniControlBar;
class PictureArea;
class QVBoxLayout;
class VideoLayers;

class MediaPlayer::Host : public ChannelHost {
public:
    explicit Host(MediaPlayer& player) : player_(player) {}
    QString address() const override;
    bool startsPaused() const override;
    bool muted() const override { return player_.muted(); }
    void attachPicture() override { player_.attachPicture(); }
    void showLayer(int index) override;
    void publish() override { player_.publish(); }

private:
    MediaPlayer& player_;
};

struct MediaPlayer::Private {
    PlayerParams params;
    PlaybackState playback;
    RequestBudget requests;  // what the channel asked for may ask of the network
    std::unique_ptr<EngineRack> rack;
    std::unique_ptr<Host> host;
    std::unique_ptr<MultiRateChannel> channel;
    ProgrammeFollower* follower = nullptr;  // a child of the player
    LiveControls* live = nullptr;           // a child of the player
    TrackChooser* tracks = nullptr;         // a child of the player
    // Null before the first channel is asked for.
    MediaEngine* session() const { return rack->session(); }
    QVBoxLayout* layout = nullptr;
    PictureArea* picture = nullptr;
    VideoLayers* surface = nullptr;                // null on the offscreen platform
    FullScreenWindow* fullScreenWindow = nullptr;  // made on first use
    MiniControlBar* bar = nullptr;
    QTimer openTimeout;
    QElapsedTimer openedAt;  // since the address was last given to an engine
    QTimer retryPause;
    int retries = 0;
    QElapsedTimer healingSince;
    QString url;
    QString address;  // url as the engine gets it
    bool fullScreen = false;
    int volume = 100;
    bool muted = false;
    bool anotherNameShown = false;  // see setAnotherNameShown
    QTimer linkWatch;
    QElapsedTimer linkClock;
    std::function<qint64()> clock;            // milliseconds: the links' clock (Parts::clock)
    qint64 downSince = -1;                    // on clock, since the channel has been reconnecting
    QTimer downTick;                          // refreshes how long, while it reconnects
    std::optional<PlayState> publishedState;  // none before the first publish
    QString publishedStatus;
};
