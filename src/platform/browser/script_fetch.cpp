#include "platform/browser/script_fetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include "platform/browser/text_decoding.h"

ScriptFetch::ScriptFetch(QNetworkAccessManager& network, const QUrl& url, const Options& options,
                         QObject* parent)
    : QObject(parent), network_(network), url_(url), options_(options) {}

ScriptFetch::~ScriptFetch() { abort(); }

void ScriptFetch::abort() {
    done_ = true;
    if (!reply_) return;
    QNetworkReply* reply = reply_;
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    if (options_.transferTimeoutMs > 0) request.setTransferTimeout(options_.transferTimeoutMs);
    if (options_.bypassCache) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
    }
    reply_ = network_.get(request);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &ScriptFetch::checkDeclaredSize);
    connect(reply_, &QNetworkReply::readyRead, this, &ScriptFetch::readAvailable);
    connect(reply_, &QNetworkReply::finished, this, &ScriptFetch::complete);
}

void ScriptFetch::checkDeclaredSize() {
    if (done_ || !reply_) return;
    bool known = false;
    const qint64 declared = reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && declared > options_.maxBytes) {
        fail(QStringLiteral("script of %1 bytes is over the limit of %2 bytes")
                 .arg(declared)
                 .arg(options_.maxBytes));
    }
}

void ScriptFetch::readAvailable() {
    if (done_ || !reply_ || !reply_->isOpen()) return;
    body_ += reply_->readAll();
    if (body_.size() > options_.maxBytes) {
        fail(QStringLiteral("script is over the limit of %1 bytes").arg(options_.maxBytes));
    }
}

void ScriptFetch::complete() {
    if (done_ || !reply_) return;
    readAvailable();
    if (done_) return;
    if (reply_->error() != QNetworkReply::NoError) {
        const bool timedOut = reply_->error() == QNetworkReply::OperationCanceledError ||
                              reply_->error() == QNetworkReply::TimeoutError;
        return fail(timedOut
                        ? QStringLiteral("no answer within %1 ms").arg(options_.transferTimeoutMs)
                        : reply_->errorString());
    }
    const int status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299) return fail(QStringLiteral("HTTP status %1").arg(status));
    httpCharset_ = text_decoding::charsetOfContentType(
        reply_->header(QNetworkRequest::ContentTypeHeader).toByteArray());
    if (httpCharset_.isEmpty()) {
        httpCharset_ = text_decoding::charsetOfContentType(reply_->rawHeader("Content-Type"));
    }
    done_ = true;
    reply_->deleteLater();
    reply_ = nullptr;
    emit finished(true);
}

void ScriptFetch::fail(const QString& error) {
    if (done_) return;
    error_ = url_.toDisplayString() + QStringLiteral(": ") + error;
    body_.clear();
    abort();
    emit finished(false);
}
