#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

class QThread;

// A proxy on the loopback that one engine's HTTP requests go through
// (libmpv's http-proxy; FFmpeg's HLS demuxer passes it on to every playlist
// and segment it opens). It tells how fast a download that waits on the link
// comes in, without the lag of FFmpeg's own rate, and it takes the engine off
// the network at once while the engine plays on what it holds: a connection
// left to FFmpeg kept filling a slower line for seconds after its reader had
// stopped. It runs in a thread of its own, so a busy window never holds up
// the stream.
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

    // "http://127.0.0.1:<port>", or "" where the engine goes to the network
    // itself: nothing could listen, or the environment names a proxy of its
    // own (http_proxy), which FFmpeg would otherwise have taken.
    QString proxyUrl() const;
    // Every download stops; what already came in is still handed on, and
    // every request from then on waits unanswered until reopen().
    void cut();
    // For the engine's next stream: the last one's connections go, and
    // requests pass again.
    void reopen();
    // Since the last call.
    Reading take();

private:
    class Worker;
    std::unique_ptr<QThread> thread_;
    Worker* worker_ = nullptr;  // lives in thread_
    QString proxyUrl_;
};
