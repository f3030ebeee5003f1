#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Whether the link carries a higher bit rate, found by the program's own
// download of that variant's newest segment: what arrives within the time the
// step up allows (the segment's duration over the margin) tells the rate. The
// engine's own readings cannot tell it: a buffer kept two seconds ahead reads
// in short bursts, from what the system had already received.
class LinkProbe : public QObject {
    Q_OBJECT
public:
    // margin: the segment must come this many times faster than it plays;
    // bandwidth: the variant's bit rate, by which a download that is clearly
    // too slow is given up early (it shares the link with the channel);
    // measured: the segment the last probe downloaded, which this one waits
    // past (the server would send it again, and the step up fetches it too).
    LinkProbe(QNetworkAccessManager& network, const QUrl& mediaPlaylist, double margin,
              qint64 bandwidth, const QUrl& measured = {}, QObject* parent = nullptr);
    ~LinkProbe() override;

    void start();
    // Instead of start(): reads the playlist until a segment is listed that was
    // not at first, downloads nothing, and tells so (finished, where none comes).
    void watchForNewSegment();
    // The requests it made.
    int requests() const { return requests_; }
    // The segment it downloaded, once it began to.
    QUrl segment() const { return segment_; }

signals:
    // The rate the segment came at, bit/s (up to the deadline when it did not
    // make it); 0 when nothing could be measured.
    void finished(qint64 bitsPerSecond, bool inTime);
    void newSegmentListed();

private:
    void get(const QUrl& url, bool segment);
    void done(qint64 bitsPerSecond, bool inTime);

    QNetworkAccessManager& network_;
    QUrl playlist_;
    QUrl measured_;
    QUrl segment_;
    double margin_;
    qint64 bandwidth_;
    QTimer early_;  // a look at the rate soon after the segment started
    QNetworkReply* reply_ = nullptr;
    QByteArray playlistText_;
    qint64 received_ = 0;
    QElapsedTimer clock_;
    QTimer deadline_;
    int requests_ = 0;
    bool watching_ = false;
    bool reported_ = false;
};
