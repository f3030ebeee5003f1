#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// One HTTP fetch of a script, within the control's limits: redirects are
// followed, a stalled transfer times out, a body over the size cap is cut off,
// and any status but 2xx fails. Reports exactly once through finished(), never
// from inside start(); destroying it aborts the transfer silently.
class ScriptFetch : public QObject {
    Q_OBJECT
public:
    struct Options {
        int transferTimeoutMs = 0;
        qint64 maxBytes = 0;
        bool bypassCache = false;
    };

    ScriptFetch(QNetworkAccessManager& network, const QUrl& url, const Options& options,
                QObject* parent = nullptr);
    ~ScriptFetch() override;

    void start();
    // Stops the transfer; nothing is reported afterwards.
    void abort();

    QUrl url() const { return url_; }
    QByteArray body() const { return body_; }
    // The charset named by the response's Content-Type ("" when none).
    QString httpCharset() const { return httpCharset_; }
    QString error() const { return error_; }

signals:
    void finished(bool ok);

private:
    void checkDeclaredSize();
    void readAvailable();
    void complete();
    void fail(const QString& error);

    QNetworkAccessManager& network_;
    QUrl url_;
    Options options_;
    QPointer<QNetworkReply> reply_;
    QByteArray body_;
    QString httpCharset_;
    QString error_;
    bool done_ = false;
};
