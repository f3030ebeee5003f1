#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include "platform/media/channel/hls_playlist.h"
#include "platform/media/channel/link_sample.h"
#include "platform/media/engine/media_engine.h"
#include "platform/media/rack/engine_rotation.h"

class EngineRack;
class LinkProbe;
class LinkRelay;
class PlaybackState;
class PlaylistFetch;
class QNetworkAccessManager;
class RequestBudget;
class StepDown;
class VariantChooser;

// What the channel's part asks of the player that hosts it.
class ChannelHost {
public:
    virtual ~ChannelHost() = default;
    virtual QString address() const = 0;  // the channel's, as the engine gets it
    virtual bool startsPaused() const = 0;
    virtual bool muted() const = 0;
    // A core was made outside a switch: it is given its part of the picture.
    virtual void attachPicture() = 0;
    virtual void showLayer(int index) = 0;
    // Passes a change of state or status on.
    virtual void publish() = 0;
};

// The network side of a channel, and of a channel with several bit rates
// above all: the answer no demuxer took, read by the program (a master
// playlist becomes the chooser's offer), the relay each stream's requests go
// through, the probes of the next bit rate, and the steps between bit rates,
// each opened in a core of its own that takes over as a channel switch does.
class MultiRateChannel : public QObject {
    Q_OBJECT
public:
    struct Settings {
        // Milliseconds, for the link's readings and the time a step may take.
        std::function<qint64()> clock;
        // false: the engines go to the network themselves, as where the
        // environment names a proxy of its own.
        bool relayLinks = true;
    };

    MultiRateChannel(EngineRack& rack, PlaybackState& playback, RequestBudget& requests,
                     ChannelHost& host, Settings settings, QObject* parent = nullptr);
    ~MultiRateChannel() override;

    // Loads url into a core. relayed: its requests go through the core's LinkRelay.
    quint64 loadInto(int index, const QString& url, bool paused, MediaEngine::Opening how,
                     bool relayed = false);
    // Another channel is asked for, or this one given up: whatever was under way goes.
    void leave();
    // The current core's file ended: true when this part takes it from here
    // (the stream was let go of for a step, the answer is to be read as a
    // playlist, another bit rate opens instead).
    bool takesEnd(qint64 entry, MediaEngine::EndReason reason);
    // The current core's pause is not the channel's while it stands for a step.
    bool hidesPause() const;
    // Asks the engines playing for their readings (a few times a second).
    void sampleLinks();
    // The bit rate (BANDWIDTH, bit/s) the channel plays now; 0 when its
    // address is not a master playlist.
    qint64 variantBandwidth() const;
    // The core that opens another bit rate, or -1.
    int stepCore() const { return stepCore_; }
    bool relayed(int index) const;
    const MediaEngine::Opening& opening(int index) const;

private:
    struct Core {
        // The bit rates of the channel it plays when that is a master playlist.
        QList<HlsVariant> variants;
        std::unique_ptr<VariantChooser> chooser;
        // What its bit rates' requests go through (one for each stream it loads),
        // and the one of the stream it lets go of, until that has ended.
        std::unique_ptr<LinkRelay> relay;
        std::unique_ptr<LinkRelay> leavingRelay;
        quint64 sampleRequest = 0;  // a reading asked for and not answered
    };

    void wire(int index);
    void streamEnded(int index, bool last);
    void dropRelay(int index);
    QList<QUrl> channelAddresses(const QString& url, const MediaEngine::Opening& how) const;
    void readPlaylist(qint64 endedEntry);
    void playlistRead(const PlaylistFetch& fetch);
    QList<HlsVariant> playableVariants(const HlsPlaylist& playlist, const QUrl& finalUrl) const;
    void openVariant(int index, int variant);
    void linkSampled(int index, const LinkSample& sample);
    void stepFilling(const LinkSample& sample);
    void feedChooser(const LinkSample& sample, bool starved, qint64 linkBytes, qint64 linkBusyMs);
    // Steps: in multi_rate_steps.cpp.
    void stepToVariant(int variant);
    const StepDown& stepDownWay() const;
    void holdForStep();
    void probeNextVariant();
    void probed(qint64 bitsPerSecond, bool inTime);
    void stepUpWithANewSegment(int variant);
    void finishVariantStep();
    void giveUpStepUp();
    void stepFailed();
    void cancelVariantStep();
    void noteLink(qint64 bitsPerSecond);

    EngineRack& rack_;
    PlaybackState& playback_;
    RequestBudget& requests_;
    ChannelHost& host_;
    Settings settings_;
    Core cores_[kEngineSlots];
    QNetworkAccessManager* network_ = nullptr;  // made for the first playlist read
    std::unique_ptr<PlaylistFetch> playlistFetch_;
    qint64 heldEndEntry_ = -1;  // the failed open whose answer is being read
    // A step to another bit rate: the core that opens it, and the variant.
    int stepCore_ = -1;
    int stepVariant_ = -1;
    std::unique_ptr<LinkProbe> probe_;  // of the next bit rate up
    QUrl probedSegment_;                // the last one a probe downloaded
    bool steppingDown_ = false;         // the step under way is to a lower bit rate
    qint64 stepAskedAt_ = 0;
    // The current core's stream is let go until the step down shows: its
    // connection would keep the line from the lower bit rate.
    bool holdingForStep_ = false;
    double lastBufferedSeconds_ = 0;  // the current core's, at its last sample
    int starvedSamples_ = 0;
    double readerSeconds_ = -1;  // at the last sample
};
