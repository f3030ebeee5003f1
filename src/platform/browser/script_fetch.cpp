/*
 * Downloads one script over HTTP or HTTPS within a size limit, or hands on an answer kept earlier,
 * and reports the outcome through the finished signal. A caller uses either start or startFrom.
 * After start, checkSize and readAvailable watch the size while data arrives, and complete judges
 * the status and fills in the result. Failures go through fail, and done_ makes the handlers
 * return once an outcome is settled or the fetch was aborted.
 */
#include "platform/browser/script_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "platform/browser/text_decoding.h"

namespace {

// What Qt's network thread may hold for a reply before we have read it. Without
// a bound it reads an endless body into memory as fast as the network gives it
// while the user interface thread is busy elsewhere.
constexpr qint64 kReadBufferBytes = 256 * 1024;

}  // namespace

ScriptFetch::ScriptFetch(QNetworkAccessManager& network, const QUrl& url, const Options& options,
                         std::optional<KeptAnswer> kept, QObject* parent)
    : QObject(parent), network_(network), url_(url), options_(options), kept_(std::move(kept)) {
    // Without a validator the server cannot be asked whether the text changed, so the request goes
    // out as a plain one and a 304 counts as a failure.
    if (kept_ && !kept_->hasValidator()) kept_.reset();
}

ScriptFetch::~ScriptFetch() { abort(); }

void ScriptFetch::abort() {
    done_ = true;
    if (!reply_) return;
    QNetworkReply* reply = reply_;
    // Cleared and disconnected before the reply is aborted, because QNetworkReply::abort emits
    // finished at once and would otherwise run complete in the middle of this. The reply is
    // deleted later since one of its own signals may have led here.
    reply_ = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void ScriptFetch::start() {
    const QString scheme = url_.scheme().toLower();
    if (!url_.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Reported later, as a network failure would be.
        QTimer::singleShot(0, this, [this] { fail(QStringLiteral("unsupported address")); });
        return;
    }
    QNetworkRequest request(url_);
    // Follows redirects, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    if (options_.transferTimeoutMs > 0) request.setTransferTimeout(options_.transferTimeoutMs);
    // The attribute keeps Qt's own cache from answering; the two headers ask the caches on the way
    // to check with the server.
    if (options_.bypassCache) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
    }
    // As a browser's refresh: the server answers 304 and no body when the text
    // it sent last time is still current.
    if (kept_) {
        if (!kept_->entityTag.isEmpty()) request.setRawHeader("If-None-Match", kept_->entityTag);
        if (!kept_->lastModified.isEmpty())
            request.setRawHeader("If-Modified-Since", kept_->lastModified);
    }
    reply_ = network_.get(request);
    reply_->setReadBufferSize(kReadBufferBytes);
    // With 0 received and an unknown total of -1, only the declared length can fail the check,
    // which refuses an oversized script as soon as its headers are in.
    connect(reply_, &QNetworkReply::metaDataChanged, this, [this] { checkSize(0, -1); });
    connect(reply_, &QNetworkReply::downloadProgress, this, &ScriptFetch::checkSize);
    connect(reply_, &QNetworkReply::readyRead, this, &ScriptFetch::readAvailable);
    connect(reply_, &QNetworkReply::finished, this, &ScriptFetch::complete);
}

void ScriptFetch::startFrom(const KeptAnswer& answer) {
    // The zero timer emits finished from the event loop, not from inside this call, so a caller
    // can still connect after it. An abort in between sets done_, and nothing is reported.
    QTimer::singleShot(0, this, [this, answer] {
        if (done_) return;
        body_ = answer.body;
        httpCharset_ = answer.httpCharset;
        entityTag_ = answer.entityTag;
        lastModified_ = answer.lastModified;
        done_ = true;
        emit finished(true);
    });
}

void ScriptFetch::checkSize(qint64 received, qint64 announced) {
    if (done_ || !reply_) return;
    bool known = false;
    // A reply without a length header leaves known false; the running count then has to catch an
    // oversized script.
    const qint64 declared = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && declared > options_.maxBytes) {
        return fail(QStringLiteral("script of %1 bytes is over the limit of %2 bytes")
                        .arg(declared)
                        .arg(options_.maxBytes));
    }
    if (announced > options_.maxBytes || received > options_.maxBytes) {
        fail(QStringLiteral("script is over the limit of %1 bytes").arg(options_.maxBytes));
    }
}

void ScriptFetch::readAvailable() {
    if (done_ || !reply_ || !reply_->isOpen()) return;
    // Asks for at most one byte over the limit: with a limit of 100 and 90 held it reads up to 11,
    // and a size of 101 proves the excess without storing more.
    body_ += reply_->read(options_.maxBytes + 1 - body_.size());
    if (body_.size() > options_.maxBytes) {
        fail(QStringLiteral("script is over the limit of %1 bytes").arg(options_.maxBytes));
    }
}

void ScriptFetch::complete() {
    if (done_ || !reply_) return;
    // Takes what is still buffered when the reply ends. This may itself fail the fetch, hence the
    // second look at done_.
    readAvailable();
    if (done_) return;
    if (reply_->error() != QNetworkReply::NoError) {
        // Our own abort disconnects the reply first, so a cancelled reply seen here comes from the
        // transfer timeout.
        const bool timedOut = reply_->error() == QNetworkReply::OperationCanceledError ||
                              reply_->error() == QNetworkReply::TimeoutError;
        return fail(timedOut
                        ? QStringLiteral("no answer within %1 ms").arg(options_.transferTimeoutMs)
                        : reply_->errorString());
    }
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The 304 has no body, so text, charset and validators all come from the kept answer.
    if (status == 304 && kept_) {
        body_ = kept_->body;
        httpCharset_ = kept_->httpCharset;
        entityTag_ = kept_->entityTag;
        lastModified_ = kept_->lastModified;
        notModified_ = true;
    } else if (status < 200 || status > 299) {
        return fail(QStringLiteral("HTTP status %1").arg(status));
    } else {
        httpCharset_ = text_decoding::charsetOfContentType(
            reply_->header(QNetworkRequest::ContentTypeHeader).toByteArray());
        if (httpCharset_.isEmpty()) {
            httpCharset_ = text_decoding::charsetOfContentType(reply_->rawHeader("Content-Type"));
        }
        entityTag_ = reply_->rawHeader("ETag");
        lastModified_ = reply_->rawHeader("Last-Modified");
    }
    // The outcome is settled and the reply let go before the signal, so a receiver can read the
    // answer from its slot.
    done_ = true;
    reply_->deleteLater();
    reply_ = nullptr;
    emit finished(true);
}

// Gives nothing for a fetch that is unfinished or failed, or whose answer has no validator to ask
// the server with.
std::optional<ScriptFetch::KeptAnswer> ScriptFetch::answerToKeep() const {
    KeptAnswer answer{body_, httpCharset_, entityTag_, lastModified_};
    if (!done_ || !error_.isEmpty() || !answer.hasValidator()) return std::nullopt;
    return answer;
}

// Checks nothing, unlike answerToKeep: before a successful end the body may be empty or partial.
ScriptFetch::KeptAnswer ScriptFetch::answer() const {
    return {body_, httpCharset_, entityTag_, lastModified_};
}

void ScriptFetch::fail(const QString& error) {
    // Keeps the first outcome. It also silences the delayed "unsupported address" report when the
    // fetch was aborted before the timer fired.
    if (done_) return;
    error_ = url_.toDisplayString() + QStringLiteral(": ") + error;
    body_.clear();
    abort();
    emit finished(false);
}
