#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <functional>
#include <memory>

class QObject;
class QThread;

// A proxy on the loopback that one engine's HTTP requests go through
// (libmpv's http-proxy; FFmpeg's HLS demuxer passes it on to every playlist
// and segment it opens). It tells how fast a download that waits on the link
// comes in, without the lag of FFmpeg's own rate, and it takes the engine off
// the network at once while the engine plays on what it holds: a connection
// left to FFmpeg kept filling a slower line for seconds after its reader had
// stopped. It runs in a thread of its own, so a busy window never holds up
// the stream.
//
// It serves that engine and nobody else: a connection from another account is
// closed as it comes, a request without the relay's secret (in the proxy
// address's user part, which FFmpeg answers a 407 with) is refused, and only
// the servers the channel's playlists name are reached. A process flooding
// its port takes a few dozen connections at most, each held for seconds.
class LinkRelay {
public:
    struct Reading {
        qint64 bytes = 0;   // that came in from the network
        qint64 busyMs = 0;  // while a download waited on the link (not on the engine)
    };

    LinkRelay();
    ~LinkRelay();
    LinkRelay(const LinkRelay&) = delete;
    LinkRelay& operator=(const LinkRelay&) = delete;

    // "http://<user>:<secret>@127.0.0.1:<port>", for the engine alone (never
    // logged), or "" where the engine goes to the network itself: nothing
    // could listen, or the environment names a proxy of its own (http_proxy),
    // which FFmpeg would otherwise have taken.
    QString proxyUrl() const;
    quint16 port() const { return port_; }
    // The servers it may forward to from now on: the hosts and ports of these
    // http(s) addresses, and what the playlists and redirects that pass
    // through in the clear name.
    void allowOnly(const QList<QUrl>& addresses);
    // Every download stops; what already came in is still handed on, and
    // every request from then on waits unanswered until reopen().
    void cut();
    // For the engine's next stream: the last one's connections go, and
    // requests pass again.
    void reopen();
    // Since the last call.
    Reading take();
    // `counted` runs on `context`'s thread for every request of the engine's
    // that the relay takes (FFmpeg's own count shows each one twice: once
    // asked for the secret, once with it).
    void onRequest(QObject* context, std::function<void()> counted);

private:
    class Worker;
    void stop();
    static void stopAllAtExit();

    std::unique_ptr<QThread> thread_;
    Worker* worker_ = nullptr;  // lives in thread_
    QString proxyUrl_;
    quint16 port_ = 0;
};
