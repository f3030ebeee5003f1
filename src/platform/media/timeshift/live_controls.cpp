#include "platform/media/timeshift/live_controls.h"

#include "platform/media/engine/mpv_session.h"
#include "platform/media/recording/recorder.h"
#include "platform/media/timeshift/back_buffer.h"

namespace {
constexpr int kPendingCheckMs = 300;
}  // namespace

LiveControls::LiveControls(std::function<MediaEngine*()> current, Settings settings,
                           QObject* parent)
    : QObject(parent), current_(std::move(current)), settings_(std::move(settings)) {
    pending_.setInterval(kPendingCheckMs);
    connect(&pending_, &QTimer::timeout, this, &LiveControls::startPending);
}

LiveControls::~LiveControls() = default;

MpvSession* LiveControls::follow() {
    auto* now = qobject_cast<MpvSession*>(current_ ? current_() : nullptr);
    if (session_ && now == session_.data()) return session_;
    if (recorder_ && recorder_->isRecording()) recorder_->stop();
    buffer_.reset();
    if (recorder_) recorder_.release()->deleteLater();  // its stop notice is still to come
    session_ = now;
    if (!session_) return nullptr;
    buffer_ = std::make_unique<BackBuffer>(*session_, settings_.bounds, settings_.cacheFolder);
    connect(buffer_.get(), &BackBuffer::changed, this, &LiveControls::readoutsChanged);
    recorder_ = std::make_unique<Recorder>(*session_, settings_.moviesFolder);
    connect(recorder_.get(), &Recorder::readoutChanged, this, &LiveControls::readoutsChanged);
    connect(recorder_.get(), &Recorder::stopped, this,
            [this](const QString& text, const QString&) { emit notice(text); });
    return session_;
}

void LiveControls::prepareEngine(MediaEngine* engine) {
    auto* session = qobject_cast<MpvSession*>(engine);
    if (!session) return;
    BackBuffer(*session, settings_.bounds, settings_.cacheFolder).prepareEngine();
}

void LiveControls::channelChanged() {
    pendingChannel_.clear();
    pending_.stop();
    if (recorder_ && recorder_->isRecording()) recorder_->stop();
    // The next core, or this one with the next channel: the buffer's state starts anew.
    if (session_) {
        buffer_ = std::make_unique<BackBuffer>(*session_, settings_.bounds, settings_.cacheFolder);
        connect(buffer_.get(), &BackBuffer::changed, this, &LiveControls::readoutsChanged);
    }
    emit readoutsChanged();
}

bool LiveControls::togglePause() {
    if (!follow()) return false;
    buffer_->setPaused(!buffer_->isPaused());
    emit readoutsChanged();
    return true;
}

void LiveControls::step(double seconds) {
    if (follow()) buffer_->step(seconds);
}

void LiveControls::goLive() {
    if (follow()) buffer_->goLive();
}

void LiveControls::toggleRecording(const QString& channelName) {
    if (!follow()) return;
    if (recorder_->isRecording()) {
        recorder_->stop();
        return;
    }
    if (recorder_->needsProbedOpen()) {
        pendingChannel_ = channelName;
        pending_.start();
        emit reopenProbedWanted();
        return;
    }
    recorder_->start(channelName);
}

void LiveControls::startPending() {
    MpvSession* session = follow();
    if (!session || pendingChannel_.isEmpty()) {
        pending_.stop();
        return;
    }
    // The channel opened again has its tracks and a position once it plays.
    if (session->propertyText(QStringLiteral("time-pos")).isEmpty() || recorder_->needsProbedOpen())
        return;
    pending_.stop();
    const QString channel = pendingChannel_;
    pendingChannel_.clear();
    recorder_->start(channel);
}

bool LiveControls::isRecording() const { return recorder_ && recorder_->isRecording(); }

QString LiveControls::delayText() const {
    if (!buffer_ || buffer_->delaySeconds() <= 0) return {};
    return buffer_->readout();
}

QString LiveControls::recordingText() const { return recorder_ ? recorder_->readout() : QString(); }
