#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <deque>

// Bounds what one channel may ask of the network. FFmpeg's HLS demuxer
// follows a playlist wherever it leads, with no setting to stop it: one that
// names itself as its variant makes it load that playlist again and again
// (over a thousand requests a second, for as long as the channel is open),
// and a playlist of 100 000 segments on a dead server makes it try every one
// in turn. Each request shows in FFmpeg's log as the start of a connection
// (every request has a connection of its own, see engine_options.cpp: one
// kept alive would carry them unseen); a channel that asks for more than its
// budget is given up.
//
// While a channel opens (before its first frame) it may make `opening`
// requests in all: FFmpeg loads every playlist a master playlist names and
// the first segment of each, so a channel of ten variants and a few audio
// renditions takes some thirty; a plain one takes four. Once it plays, it may
// make `playing` requests in any `windowMs` (a live HLS channel with segments
// of a second makes two a second, with separate audio and subtitles six).
// Lines reach the budget a little after FFmpeg wrote them, and a few more
// requests go out before the stop takes hold: a self-naming playlist on a
// local server ends at about `opening` + 30.
class RequestBudget : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int opening = 48;
        int playing = 120;
        int windowMs = 12000;
    };

    explicit RequestBudget(QObject* parent = nullptr);
    RequestBudget(const Limits& limits, QObject* parent);

    // A channel is being opened: counting starts again, under the opening budget.
    void channelOpened();
    // Its first frame is shown: from now on the requests of the last window count.
    void pictureShown();
    // It dropped, and is opened again by itself until it shows a frame: each
    // reopening may ask once whether its server is back (the player's healing
    // time bounds those); what the reopenings ask beyond that, all together,
    // counts against the opening budget. Only requests that reached a server
    // count meanwhile: a server that is away costs nothing.
    void channelDropped();
    void reopened();
    // No channel is open (stopped, ended, given up): nothing is counted.
    void channelClosed();

    // One line of FFmpeg's log, as FfmpegLog hands them on (it must pass
    // FFmpeg's verbose lines, libmpv's "debug" level, to see the requests).
    void logLine(const QByteArray& level, const QByteArray& prefix, const QByteArray& text);

    // Requests the program made for the channel itself (reading its playlist).
    void requestsMade(int n);

    // The engine's connections to a relay of the program's own on this port
    // are not counted from FFmpeg's log (each request shows there twice): the
    // relay counts the requests itself, through requestsMade.
    void relayOpened(quint16 port);
    void relayClosed(quint16 port);

    // Requests counted since the channel was opened (or dropped).
    int requests() const { return requests_; }

signals:
    // The channel asked for more than its budget. Sent once per opening; the
    // channel is to be given up (not opened again by itself).
    void exceeded();

private:
    enum class Phase { Closed, Opening, Playing, Healing };

    void count();

    Limits limits_;
    Phase phase_ = Phase::Closed;
    int requests_ = 0;
    bool knockLeft_ = false;  // the reopening under way has not asked yet
    bool exceeded_ = false;
    QElapsedTimer clock_;
    std::deque<qint64> recent_;  // when the requests of the current window started
    QList<QByteArray> relays_;   // how FFmpeg's log names a connection to each
};

// True for the line with which FFmpeg starts a connection (one per request).
bool isRequestLine(const QByteArray& text);
// True for the line with which FFmpeg tells that a connection reached a server.
bool isConnectedLine(const QByteArray& text);
