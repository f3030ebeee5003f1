/*
 * Measures whether the link can carry a variant by timing the download of the newest segment its
 * media playlist lists. get() serves both steps: a playlist answer schedules another read,
 * announces a new segment, or starts the clock and both timers and calls get() again for the
 * segment. The timers and the finish handler share received_ and clock_ and end in done().
 * reported_ lets out one result per object, so a probe is good for a single start() or
 * watchForNewSegment().
 */
#include "platform/media/channel/link_probe.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "platform/media/engine/engine_options.h"
#include "platform/media/channel/hls_playlist.h"
#include "platform/media/channel/network_reply.h"
#include "platform/media/engine/stream_url_policy.h"

namespace {

constexpr qint64 kMostPlaylistBytes = 1 << 20;
constexpr int kEarlyLookMs = 500;
// A playlist whose newest segment was measured already is read again this
// much later, within the playlist's deadline.
constexpr int kPlaylistAgainMs = 250;

}  // namespace

LinkProbe::LinkProbe(QNetworkAccessManager& network, const QUrl& mediaPlaylist, double margin,
                     qint64 bandwidth, const QUrl& measured, QObject* parent)
    : QObject(parent),
      network_(network),
      playlist_(mediaPlaylist),
      measured_(measured),
      margin_(margin),
      bandwidth_(bandwidth) {
    early_.setSingleShot(true);
    connect(&early_, &QTimer::timeout, this, [this] {
        const qint64 ms = clock_.elapsed();
        const qint64 rate = ms > 0 ? received_ * 8 * 1000 / ms : 0;
        // With a margin of 1.5 and a 4,000,000 bit/s variant the probe gives up below 3,000,000
        // bit/s, which is under 187,500 bytes after 500 ms.
        if (double(rate) < 0.5 * margin_ * double(bandwidth_)) done(rate, false);
    });
    deadline_.setSingleShot(true);
    // This timer also bounds the playlist reads; received_ is still 0 then, so the rate reported
    // is 0.
    connect(&deadline_, &QTimer::timeout, this, [this] {
        const qint64 ms = clock_.elapsed();
        done(ms > 0 ? received_ * 8 * 1000 / ms : 0, false);
    });
}

LinkProbe::~LinkProbe() { letGoOfReply(reply_, this); }

void LinkProbe::start() {
    // Queued, so that even an address get() turns down at once is reported after start() has
    // returned.
    QMetaObject::invokeMethod(
        this, [this] { get(playlist_, false); }, Qt::QueuedConnection);
}

void LinkProbe::watchForNewSegment() {
    watching_ = true;
    start();
}

void LinkProbe::get(const QUrl& url, bool segment) {
    if (!isPlayableHttpUrl(url.toString())) return done(0, false);
    letGoOfReply(reply_, this);
    ++requests_;
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(2);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Setting this by hand also keeps Qt from decompressing, so received_ counts bytes as they
    // crossed the link.
    request.setRawHeader("Accept-Encoding", "identity");
    reply_ = network_.get(request);
    received_ = 0;
    playlistText_.clear();
    // Repeated reads share the first one's deadline, which ends the wait for a new segment.
    if (!segment && !deadline_.isActive()) deadline_.start(kNetworkTimeoutSeconds * 1000);
    connect(reply_, &QNetworkReply::readyRead, this, [this, segment] {
        if (segment) {
            // Only counted, never kept.
            while (reply_->bytesAvailable() > 0) received_ += reply_->read(64 * 1024).size();
        } else {
            // One byte over the limit is let in, so that exactly 1 MiB passes and anything longer
            // shows.
            playlistText_ += reply_->read(kMostPlaylistBytes + 1 - playlistText_.size());
            if (playlistText_.size() > kMostPlaylistBytes) done(0, false);
        }
    });
    connect(reply_, &QNetworkReply::finished, this, [this, segment] {
        if (reported_) return;
        if (reply_->error() != QNetworkReply::NoError) return done(0, false);
        if (segment) {
            while (reply_->bytesAvailable() > 0) received_ += reply_->read(64 * 1024).size();
            const qint64 ms = std::max<qint64>(1, clock_.elapsed());
            return done(received_ * 8 * 1000 / ms, true);
        }
        // After a redirect, relative segment addresses resolve against the final address.
        const auto newest = newestSegment(playlistText_, reply_->url());
        if (!newest) return done(0, false);
        if (newest->uri == measured_) {
            QTimer::singleShot(kPlaylistAgainMs, this, [this] {
                if (!reported_) get(playlist_, false);
            });
            return;
        }
        if (watching_ && measured_.isEmpty()) {
            // What is listed now is not new: the next one is.
            measured_ = newest->uri;
            QTimer::singleShot(kPlaylistAgainMs, this, [this] {
                if (!reported_) get(playlist_, false);
            });
            return;
        }
        if (watching_) {
            // Not through done(), whose finished signal means here that no new segment came.
            reported_ = true;
            deadline_.stop();
            emit newSegmentListed();
            return;
        }
        segment_ = newest->uri;
        // Timed from the segment's request: the link has that long to bring it.
        clock_.start();
        // Replaces the playlist's deadline: a 6 s segment at margin 1.5 gets 4000 ms.
        deadline_.start(int(newest->seconds * 1000 / margin_));
        early_.start(kEarlyLookMs);
        get(newest->uri, true);
    });
}

void LinkProbe::done(qint64 bitsPerSecond, bool inTime) {
    if (reported_) return;
    reported_ = true;
    deadline_.stop();
    early_.stop();
    letGoOfReply(reply_, this);
    emit finished(bitsPerSecond, inTime);
}
