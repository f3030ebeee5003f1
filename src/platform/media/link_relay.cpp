#include "platform/media/link_relay.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>
#include <list>

namespace {

// A request head longer than this is no engine's.
constexpr qsizetype kMostRequestHeadBytes = qsizetype(32) * 1024;
// The engine has this much unread: the link waits on the engine, not the
// other way round, and is read again once half of it has gone.
constexpr qint64 kEngineBehindBytes = qint64(256) * 1024;
// What Qt reads ahead of us from a connection to the network: beyond it the
// connection's own window holds the server back, as it would the engine.
constexpr qint64 kNetworkReadBuffer = qint64(64) * 1024;

const QByteArray kBadRequest =
    "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
const QByteArray kBadGateway =
    "HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
const QByteArray kTunnelOpen = "HTTP/1.1 200 Connection established\r\n\r\n";

// The request as it goes on to the server: the path alone, no proxy headers,
// and one request per connection (the engine makes one anyway).
QByteArray forwardedHead(const QByteArray& method, const QByteArray& path,
                         const QList<QByteArray>& headerLines) {
    QByteArray head = method + ' ' + path + " HTTP/1.1\r\n";
    for (const QByteArray& line : headerLines) {
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        if (name.startsWith("proxy-") || name == "connection" || name == "keep-alive") continue;
        head += line + "\r\n";
    }
    return head + "Connection: close\r\n\r\n";
}

}  // namespace

class LinkRelay::Worker : public QObject {
public:
    ~Worker() override {
        while (!connections_.empty()) forget(connections_.begin());
    }

    quint16 listen() {
        connect(&server_, &QTcpServer::newConnection, this, [this] { accept(); });
        clock_.start();
        return server_.listen(QHostAddress::LocalHost, 0) ? server_.serverPort() : 0;
    }

    void cut() {
        cut_ = true;
        for (Connection& c : connections_) hold(c);
    }

    void reopen() {
        cut_ = false;
        while (!connections_.empty()) forget(connections_.begin());
        QMutexLocker lock(&statsMutex_);
        bytes_ = busyMs_ = 0;
        busyCount_ = 0;
        busySince_ = clock_.elapsed();
    }

    Reading take() {
        QMutexLocker lock(&statsMutex_);
        const qint64 now = clock_.elapsed();
        Reading r{bytes_, busyMs_ + (busyCount_ > 0 ? now - busySince_ : 0)};
        bytes_ = busyMs_ = 0;
        busySince_ = now;
        return r;
    }

private:
    enum class Stage { Request, Connecting, Forwarding, Held };
    struct Connection {
        QTcpSocket* client = nullptr;
        QTcpSocket* network = nullptr;
        Stage stage = Stage::Request;
        bool tunnel = false;
        QByteArray pending;          // the request head, then what goes to the server
        bool waitingOnLink = false;  // counted in busyCount_
        bool engineBehind = false;   // reading the network waits for the engine
    };
    using Iterator = std::list<Connection>::iterator;

    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            connections_.push_back({});
            const Iterator c = std::prev(connections_.end());
            c->client = socket;
            if (cut_) c->stage = Stage::Held;
            connect(socket, &QTcpSocket::readyRead, this, [this, c] { fromEngine(*c); });
            connect(socket, &QTcpSocket::bytesWritten, this, [this, c] {
                if (c->engineBehind && c->client->bytesToWrite() < kEngineBehindBytes / 2) {
                    c->engineBehind = false;
                    fromNetwork(*c);
                }
            });
            connect(socket, &QTcpSocket::disconnected, this, [this, c] { forget(c); });
        }
    }

    void fromEngine(Connection& c) {
        const QByteArray data = c.client->readAll();
        switch (c.stage) {
            case Stage::Held:
                return;
            case Stage::Connecting:
                c.pending += data;
                return;
            case Stage::Forwarding:
                c.network->write(data);
                return;
            case Stage::Request:
                break;
        }
        c.pending += data;
        const qsizetype end = c.pending.indexOf("\r\n\r\n");
        if (end < 0) {
            if (c.pending.size() > kMostRequestHeadBytes) refuse(c, kBadRequest);
            return;
        }
        QList<QByteArray> lines = c.pending.left(end).split('\n');
        for (QByteArray& line : lines) line = line.trimmed();
        const QByteArray rest = c.pending.mid(end + 4);
        const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
        if (requestLine.size() != 3) return refuse(c, kBadRequest);
        const QByteArray& method = requestLine[0];
        // Only what a proxy is asked: a page in a browser can send neither.
        QByteArray authority;
        if (method == "CONNECT") {
            c.tunnel = true;
            authority = requestLine[1];
            c.pending = rest;
        } else {
            // The path goes on exactly as the engine wrote it.
            const QByteArray& uri = requestLine[1];
            if (!uri.toLower().startsWith("http://")) return refuse(c, kBadRequest);
            qsizetype pathAt = 7;
            while (pathAt < uri.size() && uri[pathAt] != '/' && uri[pathAt] != '?') ++pathAt;
            authority = uri.mid(7, pathAt - 7);
            QByteArray path = uri.mid(pathAt);
            if (!path.startsWith('/')) path.prepend('/');
            c.pending = forwardedHead(method, path, lines) + rest;
        }
        const QUrl target(QStringLiteral("tunnel://") + QString::fromLatin1(authority));
        const int port = target.port(c.tunnel ? -1 : 80);
        if (!target.isValid() || target.host().isEmpty() || port <= 0)
            return refuse(c, kBadRequest);
        c.stage = Stage::Connecting;
        c.network = new QTcpSocket(this);
        c.network->setProxy(QNetworkProxy::NoProxy);
        c.network->setReadBufferSize(kNetworkReadBuffer);
        Connection* self = &c;
        connect(c.network, &QTcpSocket::connected, this, [this, self] {
            self->stage = Stage::Forwarding;
            if (self->tunnel) self->client->write(kTunnelOpen);
            self->network->write(self->pending);
            self->pending.clear();
        });
        connect(c.network, &QTcpSocket::readyRead, this, [this, self] { fromNetwork(*self); });
        connect(c.network, &QTcpSocket::disconnected, this, [this, self] { networkEnded(*self); });
        connect(c.network, &QTcpSocket::errorOccurred, this, [this, self] {
            if (self->stage == Stage::Connecting) return refuse(*self, kBadGateway);
            networkEnded(*self);
        });
        c.network->connectToHost(target.host(), quint16(port));
    }

    void fromNetwork(Connection& c) {
        if (c.stage != Stage::Forwarding || !c.network) return;
        if (c.client->bytesToWrite() >= kEngineBehindBytes) {
            c.engineBehind = true;
            setBusy(c, false);
            return;
        }
        const QByteArray data = c.network->readAll();
        if (data.isEmpty()) return;
        {
            QMutexLocker lock(&statsMutex_);
            bytes_ += data.size();
        }
        // From the answer's first byte to its last: the time to the first
        // byte is mostly the server's.
        setBusy(c, c.network->state() == QAbstractSocket::ConnectedState);
        c.client->write(data);
    }

    void networkEnded(Connection& c) {
        if (c.stage != Stage::Forwarding) return;
        c.engineBehind = false;
        fromNetwork(c);
        setBusy(c, false);
        c.stage = Stage::Held;
        c.client->disconnectFromHost();  // once what came in has gone on
    }

    void refuse(Connection& c, const QByteArray& answer) {
        setBusy(c, false);
        c.stage = Stage::Held;
        c.client->write(answer);
        c.client->disconnectFromHost();
    }

    // What came in goes on to the engine; nothing more does.
    void hold(Connection& c) {
        setBusy(c, false);
        c.stage = Stage::Held;
        c.engineBehind = false;
        c.pending.clear();
        if (!c.network) return;
        c.network->disconnect(this);
        c.network->abort();
        c.network->deleteLater();
        c.network = nullptr;
    }

    void forget(Iterator c) {
        hold(*c);
        c->client->disconnect(this);
        c->client->abort();
        c->client->deleteLater();
        connections_.erase(c);
    }

    void setBusy(Connection& c, bool busy) {
        if (c.waitingOnLink == busy) return;
        c.waitingOnLink = busy;
        QMutexLocker lock(&statsMutex_);
        const qint64 now = clock_.elapsed();
        if (busy && busyCount_++ == 0) busySince_ = now;
        if (!busy && --busyCount_ == 0) busyMs_ += now - busySince_;
    }

    QTcpServer server_{this};            // a child: it moves to the relay's thread with the worker
    std::list<Connection> connections_;  // stable addresses: the sockets' handlers keep them
    bool cut_ = false;
    QElapsedTimer clock_;
    QMutex statsMutex_;  // take() is called from the player's thread
    qint64 bytes_ = 0;
    qint64 busyMs_ = 0;
    int busyCount_ = 0;
    qint64 busySince_ = 0;
};

LinkRelay::LinkRelay() : thread_(new QThread) {
    thread_->setObjectName(QStringLiteral("link relay"));
    if (!qEnvironmentVariableIsEmpty("http_proxy")) return;
    worker_ = new Worker;
    worker_->moveToThread(thread_.get());
    thread_->start();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        worker_, [this, &port] { port = worker_->listen(); }, Qt::BlockingQueuedConnection);
    if (port != 0) proxyUrl_ = QStringLiteral("http://127.0.0.1:%1").arg(port);
}

LinkRelay::~LinkRelay() {
    if (!worker_) return;
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

QString LinkRelay::proxyUrl() const { return proxyUrl_; }

void LinkRelay::cut() {
    if (worker_) QMetaObject::invokeMethod(worker_, [w = worker_] { w->cut(); });
}

void LinkRelay::reopen() {
    if (worker_) QMetaObject::invokeMethod(worker_, [w = worker_] { w->reopen(); });
}

LinkRelay::Reading LinkRelay::take() { return worker_ ? worker_->take() : Reading{}; }
