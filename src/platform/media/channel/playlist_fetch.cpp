/*
 * Fetches one address over HTTP and judges from the body whether it is a playlist. start() queues
 * the first request; readAvailable collects and checks the body as it comes, and the finished
 * handler either follows a redirect with a new request or settles the result. Every ending goes
 * through done(), where reported_ lets one report out.
 */
#include "platform/media/channel/playlist_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "platform/media/engine/engine_options.h"
#include "platform/media/channel/network_reply.h"
#include "platform/media/engine/stream_url_policy.h"

namespace {

// The start of the answer rules a playlist out, or not yet.
bool mayBePlaylist(const QByteArray& start) {
    QByteArray text = start;
    if (text.startsWith("\xEF\xBB\xBF")) text.remove(0, 3);
    while (!text.isEmpty() && QByteArrayView(" \t\r\n").contains(text[0])) text.remove(0, 1);
    const QByteArray tag("#EXTM3U");
    // Compares what both have: an empty start or "#EX" may still become the tag, "#EXTINF" differs
    // within its seven bytes and is out.
    const qsizetype n = std::min(text.size(), tag.size());
    return text.left(n) == tag.left(n);
}

}  // namespace

PlaylistFetch::PlaylistFetch(QNetworkAccessManager& network, const QUrl& url, QObject* parent)
    : QObject(parent), network_(network), finalUrl_(url) {
    timeout_.setSingleShot(true);
    timeout_.setInterval(kNetworkTimeoutSeconds * 1000);
    connect(&timeout_, &QTimer::timeout, this, [this] { done(false); });
}

PlaylistFetch::~PlaylistFetch() { letGoOfReply(reply_, this); }

void PlaylistFetch::start() {
    QMetaObject::invokeMethod(
        this,
        [this] { isPlayableHttpUrl(finalUrl_.toString()) ? request(finalUrl_) : done(false); },
        Qt::QueuedConnection);
}

void PlaylistFetch::request(const QUrl& url) {
    letGoOfReply(reply_, this);
    finalUrl_ = url;
    body_.clear();
    ++requests_;
    QNetworkRequest get(url);
    // Redirects are looked at here: each must lead to an address a channel may have.
    get.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::ManualRedirectPolicy);
    get.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    get.setRawHeader("Accept-Encoding", "identity");
    reply_ = network_.get(get);
    clock_.start();
    timeout_.start();
    connect(reply_, &QNetworkReply::readyRead, this, &PlaylistFetch::readAvailable);
    connect(reply_, &QNetworkReply::finished, this, [this] {
        if (reported_) return;
        readAvailable();
        // readAvailable may just have ended the fetch and let go of the reply, which must not be
        // touched after that.
        if (reported_) return;
        const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) {
            const QUrl next = finalUrl_.resolved(
                reply_->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
            // requests_ includes the first request: at 5 the fifth redirect is still followed, at
            // 6 the sixth is refused.
            if (requests_ > kMostRedirects || !isPlayableHttpUrl(next.toString()))
                return done(false);
            return request(next);
        }
        if (reply_->error() != QNetworkReply::NoError || status / 100 != 2) return done(false);
        const qint64 ms = clock_.elapsed();
        // The clock started with the request, so the wait for the first byte counts too. 65536
        // bytes in 250 ms give 2097152 bit/s.
        if (ms > 0 && body_.size() >= 16 * 1024) bitsPerSecond_ = body_.size() * 8 * 1000 / ms;
        playlist_ = mayBePlaylist(body_) && body_.size() >= 7;
        done(playlist_);
    });
}

void PlaylistFetch::readAvailable() {
    if (!reply_ || reported_) return;
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) return;
    // Reads up to one byte past the limit, so that a body of exactly kMostBytes passes and a
    // longer one shows.
    body_ += reply_->read(kMostBytes + 1 - body_.size());
    // Restarted at each part: it bounds the silence between parts, not the whole download.
    timeout_.start();
    // A stream, or something larger than any channel's playlist: not read further.
    if (!mayBePlaylist(body_.left(16)) || body_.size() > kMostBytes) done(false);
}

void PlaylistFetch::done(bool ok) {
    if (reported_) return;
    reported_ = true;
    timeout_.stop();
    letGoOfReply(reply_, this);
    if (!ok) playlist_ = false;
    emit finished(ok);
}
