#include "platform/media/channel/request_budget.h"

RequestBudget::RequestBudget(QObject* parent) : RequestBudget(Limits{}, parent) {}

RequestBudget::RequestBudget(const Limits& limits, QObject* parent)
    : QObject(parent), limits_(limits) {
    clock_.start();
}

void RequestBudget::channelOpened() {
    phase_ = Phase::Opening;
    requests_ = 0;
    exceeded_ = false;
    recent_.clear();
}

void RequestBudget::pictureShown() {
    if (phase_ == Phase::Opening || phase_ == Phase::Healing) phase_ = Phase::Playing;
}

void RequestBudget::channelDropped() {
    if (phase_ == Phase::Closed) return;
    phase_ = Phase::Healing;
    requests_ = 0;
    knockLeft_ = false;
}

void RequestBudget::reopened() { knockLeft_ = phase_ == Phase::Healing; }

void RequestBudget::channelClosed() {
    phase_ = Phase::Closed;
    recent_.clear();
}

void RequestBudget::logLine(const QByteArray&, const QByteArray&, const QByteArray& text) {
    if (phase_ == Phase::Closed) return;
    if (phase_ == Phase::Healing ? !isConnectedLine(text) : !isRequestLine(text)) return;
    const QByteArray line = text.trimmed();
    for (const QByteArray& relay : relays_)
        if (line.endsWith(relay)) return;
    count();
}

namespace {
QByteArray relayConnection(quint16 port) {
    return " to 127.0.0.1 port " + QByteArray::number(port);
}
}  // namespace

void RequestBudget::relayOpened(quint16 port) {
    if (port != 0) relays_.append(relayConnection(port));
}

void RequestBudget::relayClosed(quint16 port) { relays_.removeOne(relayConnection(port)); }

void RequestBudget::requestsMade(int n) {
    for (int i = 0; i < n && phase_ != Phase::Closed; ++i) count();
}

void RequestBudget::count() {
    if (phase_ == Phase::Healing && knockLeft_) {
        knockLeft_ = false;
        return;
    }
    ++requests_;
    const qint64 now = clock_.elapsed();
    recent_.push_back(now);
    while (!recent_.empty() && recent_.front() <= now - limits_.windowMs) recent_.pop_front();
    const bool over = phase_ == Phase::Playing ? int(recent_.size()) > limits_.playing
                                               : requests_ > limits_.opening;
    if (!over || exceeded_) return;
    exceeded_ = true;
    emit exceeded();
}

bool isRequestLine(const QByteArray& text) {
    // FFmpeg's TCP layer, at its verbose level (libmpv's "debug"), for every
    // connection it starts: each playlist and segment of an HLS channel, the
    // reloads of a playlist included (an address it tries; a name with several
    // addresses may give several).
    return text.contains("Starting connection attempt to");
}

bool isConnectedLine(const QByteArray& text) {
    // The same layer, once the server took the connection; one that is refused
    // or times out ends in "failed" instead.
    return text.contains("Successfully connected to");
}
