#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Reads a channel's answer as the program's own request, to see whether it is
// an HLS playlist: the answer is given up as soon as its first bytes are not
// "#EXTM3U", or when it grows past a playlist's size or takes longer than the
// engine would wait. Redirects are followed only to addresses a channel may
// have. Reports once through finished(), never from inside start().
class PlaylistFetch : public QObject {
    Q_OBJECT
public:
    PlaylistFetch(QNetworkAccessManager& network, const QUrl& url, QObject* parent = nullptr);
    ~PlaylistFetch() override;

    void start();

    bool isPlaylist() const { return playlist_; }
    QByteArray body() const { return body_; }
    // Where the answer came from in the end (after redirects): the base of the
    // addresses it names.
    QUrl finalUrl() const { return finalUrl_; }
    // The requests it made (one per redirect followed).
    int requests() const { return requests_; }
    // The rate the body came at (bit/s), 0 when it was too small to tell.
    qint64 bitsPerSecond() const { return bitsPerSecond_; }

    static constexpr qint64 kMostBytes = 1 << 20;
    static constexpr int kMostRedirects = 5;

signals:
    void finished(bool ok);

private:
    void request(const QUrl& url);
    void readAvailable();
    void done(bool ok);

    QNetworkAccessManager& network_;
    QUrl finalUrl_;
    QNetworkReply* reply_ = nullptr;
    QByteArray body_;
    QTimer timeout_;
    QElapsedTimer clock_;
    int requests_ = 0;
    qint64 bitsPerSecond_ = 0;
    bool playlist_ = false;
    bool reported_ = false;
};
