#include "platform/media/timeshift/live_controls.h"

#include "platform/media/engine/mpv_session.h"
#include "platform/media/recording/channel_recording.h"
#include "platform/media/timeshift/back_buffer.h"

namespace {
constexpr int kPendingCheckMs = 300;
constexpr int kFollowMs = 500;
}  // namespace

LiveControls::LiveControls(std::function<MediaEngine*()> current, Settings settings,
                           QObject* parent)
    : QObject(parent), current_(std::move(current)), settings_(std::move(settings)) {
    pending_.setInterval(kPendingCheckMs);
    connect(&pending_, &QTimer::timeout, this, &LiveControls::startPending);
    // The player pauses its core itself (Space, the bar's button): the readouts follow the
    // core that plays whether or not a key of these came first.
    connect(&follow_, &QTimer::timeout, this, [this] { follow(); });
    follow_.start(kFollowMs);
}

LiveControls::~LiveControls() = default;

MpvSession* LiveControls::follow() {
    auto* now = qobject_cast<MpvSession*>(current_ ? current_() : nullptr);
    if (session_ && now == session_.data()) return session_;
    buffer_.reset();
    // A core kept with the channel just left is capped by demuxer-readahead-secs, which libmpv
    // overrides with cache-secs when that is larger: left at a pause's, it would read on for
    // half an hour.
    if (session_) session_->setPropertyAsync("cache-secs", BackBuffer::kUsualCacheSeconds);
    session_ = now;
    // The same channel on another core (a step to another bit rate): the recording goes on
    // there. A change of channel has ended it before.
    if (isRecording()) {
        if (session_)
            recording_->moveTo(*session_);
        else
            recording_->stop();
    }
    if (!session_) return nullptr;
    // Its options came with the core (prepareEngine) and stay with it.
    newBuffer();
    return session_;
}

void LiveControls::startRecording(const QString& channelName) {
    if (recording_) {
        // Its stop notice may still be to come: it goes once it has said where the file went.
        ChannelRecording* left = recording_.release();
        if (left->isFinishing())
            connect(left, &ChannelRecording::stopped, left, &QObject::deleteLater);
        else
            left->deleteLater();
    }
    recording_ = std::make_unique<ChannelRecording>(settings_.moviesFolder, channelName);
    connect(recording_.get(), &ChannelRecording::readoutChanged, this,
            &LiveControls::readoutsChanged);
    connect(recording_.get(), &ChannelRecording::stopped, this,
            [this](const QString& text, const QString&) {
                emit notice(text);
                if (reopenPutOff_) diskBoundReached();
            });
    recording_->start(*session_);
    emit readoutsChanged();
}

void LiveControls::newBuffer(BackBuffer::Start start) {
    reopenPutOff_ = false;
    // The old one may be the sender of the signal that brought us here. What comes next
    // starts at live, with the usual read-ahead.
    if (buffer_ && buffer_->isBehindLive())
        session_->setPropertyAsync("cache-secs", BackBuffer::kUsualCacheSeconds);
    if (buffer_) {
        buffer_->disconnect(this);
        buffer_.release()->deleteLater();
    }
    buffer_ =
        std::make_unique<BackBuffer>(*session_, settings_.bounds, settings_.cacheFolder, start);
    connect(buffer_.get(), &BackBuffer::changed, this, &LiveControls::readoutsChanged);
    connect(buffer_.get(), &BackBuffer::diskBoundReached, this, &LiveControls::diskBoundReached);
    connect(buffer_.get(), &BackBuffer::backAtLive, this, &LiveControls::backAtLive);
}

void LiveControls::diskBoundReached() {
    // Opening the channel again would close the recording's file: it waits for the stop.
    if (recording_ && (recording_->isRecording() || recording_->isFinishing())) {
        reopenPutOff_ = true;
        return;
    }
    const bool behind = buffer_->isBehindLive();
    newBuffer(BackBuffer::Start::WithTheNextFile);
    emit reopenWanted(behind);
    emit readoutsChanged();
}

void LiveControls::prepareEngine(MediaEngine* engine) {
    auto* session = qobject_cast<MpvSession*>(engine);
    if (!session) return;
    BackBuffer(*session, settings_.bounds, settings_.cacheFolder).prepareEngine();
}

void LiveControls::channelChanged() {
    pendingChannel_.clear();
    pending_.stop();
    if (isRecording()) recording_->stop();
    // The next core, or this one with the next channel: the buffer's state starts anew.
    if (session_) newBuffer(BackBuffer::Start::WithTheNextFile);
    emit readoutsChanged();
}

bool LiveControls::togglePause() {
    if (!follow()) return false;
    buffer_->setPaused(!buffer_->isPaused());
    emit readoutsChanged();
    return true;
}

void LiveControls::viewerPaused(bool paused) {
    if (!follow()) return;
    buffer_->notePaused(paused);
    emit readoutsChanged();
}

void LiveControls::step(double seconds) {
    if (follow()) buffer_->step(seconds);
}

void LiveControls::goLive() {
    if (follow()) buffer_->goLive();
}

void LiveControls::toggleRecording(const QString& channelName) {
    if (!follow()) return;
    if (isRecording()) {
        recording_->stop();
        return;
    }
    if (ChannelRecording::needsProbedOpen(*session_)) {
        pendingChannel_ = channelName;
        pending_.start();
        emit reopenProbedWanted();
        return;
    }
    startRecording(channelName);
}

void LiveControls::startPending() {
    MpvSession* session = follow();
    if (!session || pendingChannel_.isEmpty()) {
        pending_.stop();
        return;
    }
    // The channel opened again has its tracks and a position once it plays.
    if (session->propertyText(QStringLiteral("time-pos")).isEmpty() ||
        ChannelRecording::needsProbedOpen(*session))
        return;
    pending_.stop();
    const QString channel = pendingChannel_;
    pendingChannel_.clear();
    startRecording(channel);
}

bool LiveControls::isRecording() const { return recording_ && recording_->isRecording(); }

QString LiveControls::delayText() const {
    if (!buffer_ || buffer_->delaySeconds() <= 0) return {};
    return buffer_->readout();
}

std::optional<LiveControls::Place> LiveControls::place() const {
    if (!buffer_ || !buffer_->isBehindLive()) return std::nullopt;
    const BufferWindow window = buffer_->liveWindow();
    if (window.live <= window.start) return std::nullopt;
    return Place{window.start, window.live, buffer_->position()};
}

void LiveControls::moveTo(double position) {
    if (follow()) buffer_->step(position - buffer_->position());
}

QString LiveControls::recordingText() const {
    return recording_ ? recording_->readout() : QString();
}
