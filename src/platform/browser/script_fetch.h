#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// One HTTP fetch of a script, within the control's limits: redirects are
// followed, a stalled transfer times out, a body announced or received over
// the size cap is cut off as it arrives, and any status but 2xx fails, except
// a 304 to a conditional request, which gives the text kept from before.
// Reports exactly once through finished(), never from inside start();
// destroying it aborts the transfer silently.
class ScriptFetch : public QObject {
    Q_OBJECT
public:
    struct Options {
        int transferTimeoutMs = 0;
        qint64 maxBytes = 0;
        bool bypassCache = false;
        // How long a download that completed with no load waiting for it is
        // handed to the next load instead of downloading again.
        int unclaimedFreshMs = 0;
    };

    // A complete answer kept from an earlier fetch of the same address, with
    // what the server gave to tell whether it is still current.
    struct KeptAnswer {
        QByteArray body;
        QString httpCharset;
        QByteArray entityTag;     // ETag, as sent
        QByteArray lastModified;  // Last-Modified, as sent
        bool hasValidator() const { return !entityTag.isEmpty() || !lastModified.isEmpty(); }
    };

    // With a kept answer that has a validator, the request is conditional.
    ScriptFetch(QNetworkAccessManager& network, const QUrl& url, const Options& options,
                std::optional<KeptAnswer> kept = std::nullopt, QObject* parent = nullptr);
    ~ScriptFetch() override;

    void start();
    // Reports this earlier, complete answer instead of asking the network.
    void startFrom(const KeptAnswer& answer);
    // Stops the transfer; nothing is reported afterwards.
    void abort();

    // The loads waiting for this fetch. A load that gave up (its window
    // closed) leaves; a fetch that completes with none left is unclaimed.
    void addWaiter() { ++waiters_; }
    void removeWaiter() { --waiters_; }
    int waiters() const { return waiters_; }
    const Options& options() const { return options_; }
    // True once it has reported or was aborted.
    bool isDone() const { return done_; }

    QUrl url() const { return url_; }
    QByteArray body() const { return body_; }
    // The charset named by the response's Content-Type ("" when none).
    QString httpCharset() const { return httpCharset_; }
    QString error() const { return error_; }
    // After a successful fetch: the answer to keep for the next one (nothing
    // when the server gave no validator).
    std::optional<KeptAnswer> answerToKeep() const;
    // After a successful fetch: the whole answer, validators or not.
    KeptAnswer answer() const;
    // True when the server said the kept answer is still current.
    bool notModified() const { return notModified_; }

signals:
    void finished(bool ok);

private:
    void checkSize(qint64 received, qint64 announced);
    void readAvailable();
    void complete();
    void fail(const QString& error);

    QNetworkAccessManager& network_;
    QUrl url_;
    Options options_;
    std::optional<KeptAnswer> kept_;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    QString httpCharset_;
    QByteArray entityTag_, lastModified_;
    QString error_;
    bool done_ = false;
    bool notModified_ = false;
    int waiters_ = 0;
};
