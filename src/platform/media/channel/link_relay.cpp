#include "platform/media/channel/link_relay.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkProxy>
#include <QPointer>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <list>
#include <mutex>
#include <set>
#include <utility>

#include "platform/media/channel/relay_server.h"
#include "platform/media/channel/relay_targets.h"
#include "platform/media/engine/threads_at_exit.h"

namespace {

// A request head longer than this is no engine's.
constexpr qsizetype kMostRequestHeadBytes = qsizetype(32) * 1024;
// The engine has this much unread: the link waits on the engine, not the
// other way round, and is read again once half of it has gone. The same
// bound holds what waits for the server in a tunnel.
constexpr qint64 kEngineBehindBytes = qint64(256) * 1024;
// What Qt reads ahead of us from a connection (to the network, or from the
// engine): beyond it the connection's own window holds the other side back.
constexpr qint64 kReadBuffer = qint64(64) * 1024;
// The engine opens a handful at once (a playlist, a segment or two, sound):
// with what a step holds and what a cut leaves waiting, a few dozen.
constexpr std::size_t kMostConnections = 48;
// The engine sends its request as it connects, and reads a refusal at once.
constexpr qint64 kHeadWaitMs = 3000;
constexpr qint64 kRefusalWaitMs = 2000;

const QByteArray kBadRequest =
    "HTTP/1.1 400 Bad Request\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
const QByteArray kBadGateway =
    "HTTP/1.1 502 Bad Gateway\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
const QByteArray kForbidden =
    "HTTP/1.1 403 Forbidden\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
const QByteArray kAskForSecret =
    "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic "
    "realm=\"quorvane\"\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
const QByteArray kTunnelOpen = "HTTP/1.1 200 Connection established\r\n\r\n";
const QByteArray kUser = "quorvane";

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

// Compares in a time that tells nothing of where they differ.
bool sameSecret(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size()) return false;
    unsigned char differ = 0;
    for (qsizetype i = 0; i < a.size(); ++i) differ |= (unsigned char)(a[i] ^ b[i]);
    return differ == 0;
}

}  // namespace

class LinkRelay::Worker : public QObject {
public:
    explicit Worker(QByteArray secret) : expected_("Basic " + (kUser + ':' + secret).toBase64()) {}

    ~Worker() override {
        while (!connections_.empty()) forget(connections_.begin());
    }

    quint16 listen() {
        server_ = new RelayServer(this, [this] { return makeRoom(); });
        connect(server_, &QTcpServer::newConnection, this, [this] { accept(); });
        clock_.start();
        sweep_.setInterval(500);
        connect(&sweep_, &QTimer::timeout, this, [this] { dropIdle(); });
        sweep_.start();
        return server_->listen(QHostAddress::LocalHost, 0) ? server_->serverPort() : 0;
    }

    void allowOnly(const QList<QUrl>& addresses) {
        targets_.clear();
        for (const QUrl& address : addresses) targets_.allow(address);
    }

    void onRequest(QObject* context, std::function<void()> counted) {
        counterContext_ = context;
        counted_ = std::move(counted);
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
        bool refused = false;        // answered and closing: gone soon whatever the client does
        qint64 since = 0;            // accepted, or refused
        QByteArray pending;          // the request head, then what goes to the server
        bool waitingOnLink = false;  // counted in busyCount_
        bool engineBehind = false;   // reading the network waits for the engine
        bool serverBehind = false;   // reading the engine waits for the network
        std::unique_ptr<AnswerWatch> watch;
    };
    using Iterator = std::list<Connection>::iterator;

    // Room for one more, if need be by letting go of one that has not said
    // what it wants in time or that waits only for its close.
    bool makeRoom() {
        if (connections_.size() < kMostConnections) return true;
        for (auto it = connections_.begin(); it != connections_.end(); ++it)
            if (it->refused || it->stage == Stage::Request) {
                forget(it);
                return true;
            }
        for (auto it = connections_.begin(); it != connections_.end(); ++it)
            if (it->stage == Stage::Held) {
                forget(it);
                return true;
            }
        return false;
    }

    void dropIdle() {
        const qint64 now = clock_.elapsed();
        for (auto it = connections_.begin(); it != connections_.end();) {
            const auto c = it++;
            if ((c->stage == Stage::Request && now - c->since > kHeadWaitMs) ||
                (c->refused && now - c->since > kRefusalWaitMs))
                forget(c);
        }
    }

    void accept() {
        while (QTcpSocket* socket = server_->nextPendingConnection()) {
            connections_.push_back({});
            const Iterator c = std::prev(connections_.end());
            c->client = socket;
            c->since = clock_.elapsed();
            socket->setReadBufferSize(kReadBuffer);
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
        switch (c.stage) {
            case Stage::Held:
                c.client->readAll();
                return;
            case Stage::Connecting:
                if (c.pending.size() < kEngineBehindBytes) c.pending += c.client->readAll();
                return;
            case Stage::Forwarding:
                if (c.network->bytesToWrite() >= kEngineBehindBytes) {
                    c.serverBehind = true;
                    return;
                }
                c.network->write(c.client->readAll());
                return;
            case Stage::Request:
                break;
        }
        c.pending += c.client->readAll();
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
        QUrl request;
        if (method == "CONNECT") {
            c.tunnel = true;
            authority = requestLine[1];
        } else {
            const QByteArray& uri = requestLine[1];
            if (!uri.toLower().startsWith("http://")) return refuse(c, kBadRequest);
            qsizetype pathAt = 7;
            while (pathAt < uri.size() && uri[pathAt] != '/' && uri[pathAt] != '?') ++pathAt;
            authority = uri.mid(7, pathAt - 7);
            request = QUrl::fromEncoded(uri);
        }
        const QUrl target(QStringLiteral("tunnel://") + QString::fromLatin1(authority));
        const int port = target.port(c.tunnel ? -1 : 80);
        if (!target.isValid() || target.host().isEmpty() || port <= 0 || port > 65535)
            return refuse(c, kBadRequest);
        // FFmpeg asks without the secret first, and again with it once asked.
        const QByteArray secret = httpHeaderValue(lines, "proxy-authorization");
        if (!sameSecret(secret, expected_)) {
            if (!secret.isEmpty()) refusedOnce("a wrong secret");
            return refuse(c, kAskForSecret);
        }
        countRequest();
        if (!targets_.allows(target.host(), port)) {
            refusedOnce("a server the channel does not name: " + target.host().toUtf8() + ':' +
                        QByteArray::number(port));
            return refuse(c, kForbidden);
        }
        if (c.tunnel) {
            c.pending = rest;
        } else {
            // The path goes on exactly as the engine wrote it.
            QByteArray path = requestLine[1].mid(7 + authority.size());
            if (!path.startsWith('/')) path.prepend('/');
            c.pending = forwardedHead(method, path, lines) + rest;
            c.watch = std::make_unique<AnswerWatch>(targets_, request);
        }
        connectToServer(c, target.host(), quint16(port));
    }

    void connectToServer(Connection& c, const QString& host, quint16 port) {
        c.stage = Stage::Connecting;
        c.network = new QTcpSocket(this);
        c.network->setProxy(QNetworkProxy::NoProxy);
        c.network->setReadBufferSize(kReadBuffer);
        Connection* self = &c;
        connect(c.network, &QTcpSocket::connected, this, [self] {
            self->stage = Stage::Forwarding;
            if (self->tunnel) self->client->write(kTunnelOpen);
            self->network->write(self->pending);
            self->pending.clear();
        });
        connect(c.network, &QTcpSocket::bytesWritten, this, [this, self] {
            if (self->serverBehind && self->network->bytesToWrite() < kEngineBehindBytes / 2) {
                self->serverBehind = false;
                fromEngine(*self);
            }
        });
        connect(c.network, &QTcpSocket::readyRead, this, [this, self] { fromNetwork(*self); });
        connect(c.network, &QTcpSocket::disconnected, this, [this, self] { networkEnded(*self); });
        connect(c.network, &QTcpSocket::errorOccurred, this, [this, self] {
            if (self->stage == Stage::Connecting) return refuse(*self, kBadGateway);
            networkEnded(*self);
        });
        c.network->connectToHost(host, port);
        static std::once_flag connecting;
        threads_at_exit::hookAfter(connecting);
    }

    void fromNetwork(Connection& c, bool ending = false) {
        if (c.stage != Stage::Forwarding || !c.network) return;
        if (!ending && c.client->bytesToWrite() >= kEngineBehindBytes) {
            c.engineBehind = true;
            setBusy(c, false);
            return;
        }
        const QByteArray data = c.network->readAll();
        if (c.watch) {
            c.watch->feed(data);
            if (ending) c.watch->finish();
        }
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
        fromNetwork(c, true);
        setBusy(c, false);
        c.stage = Stage::Held;
        c.client->disconnectFromHost();  // once what came in has gone on
    }

    void refuse(Connection& c, const QByteArray& answer) {
        setBusy(c, false);
        c.stage = Stage::Held;
        c.refused = true;
        c.since = clock_.elapsed();
        c.client->write(answer);
        c.client->disconnectFromHost();
    }

    void refusedOnce(const QByteArray& why) {
        if (std::exchange(loggedRefusal_, true)) return;
        qWarning("media: the link relay refused a request for %s (said once)", why.constData());
    }

    void countRequest() {
        if (counterContext_ && counted_) QMetaObject::invokeMethod(counterContext_, counted_);
    }

    // What came in goes on to the engine; nothing more does.
    void hold(Connection& c) {
        setBusy(c, false);
        c.stage = Stage::Held;
        c.engineBehind = c.serverBehind = false;
        c.pending.clear();
        c.watch.reset();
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

    const QByteArray expected_;
    RelayServer* server_ = nullptr;      // a child: it lives in the relay's thread with the worker
    std::list<Connection> connections_;  // stable addresses: the sockets' handlers keep them
    RelayTargets targets_;
    QTimer sweep_{this};
    bool cut_ = false;
    bool loggedRefusal_ = false;
    QPointer<QObject> counterContext_;
    std::function<void()> counted_;
    QElapsedTimer clock_;
    QMutex statsMutex_;  // take() is called from the player's thread
    qint64 bytes_ = 0;
    qint64 busyMs_ = 0;
    int busyCount_ = 0;
    qint64 busySince_ = 0;
};

namespace {

// The relays alive: a program that exits without closing its windows (its
// display went away) stops their threads before the objects they use go.
std::mutex& liveRelaysMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::set<LinkRelay*>& liveRelays() {
    static auto* relays = new std::set<LinkRelay*>;
    return *relays;
}

}  // namespace

LinkRelay::LinkRelay() : thread_(new QThread) {
    thread_->setObjectName(QStringLiteral("link relay"));
    if (!qEnvironmentVariableIsEmpty("http_proxy")) return;
    // 128 bits from the system's generator, as hex: it goes into a URL.
    quint32 words[4];
    QRandomGenerator::system()->generate(std::begin(words), std::end(words));
    const QByteArray secret =
        QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex();
    worker_ = new Worker(secret);
    worker_->moveToThread(thread_.get());
    thread_->start();
    threads_at_exit::started();
    quint16 port = 0;
    QMetaObject::invokeMethod(
        worker_, [this, &port] { port = worker_->listen(); }, Qt::BlockingQueuedConnection);
    if (port != 0) {
        port_ = port;
        proxyUrl_ = QStringLiteral("http://%1:%2@127.0.0.1:%3")
                        .arg(QString::fromLatin1(kUser), QString::fromLatin1(secret))
                        .arg(port);
    }
    threads_at_exit::onExit(&LinkRelay::stopAllAtExit);
    static std::once_flag listening;
    threads_at_exit::hookAfter(listening);
    std::lock_guard lock(liveRelaysMutex());
    liveRelays().insert(this);
}

LinkRelay::~LinkRelay() {
    {
        std::lock_guard lock(liveRelaysMutex());
        liveRelays().erase(this);
    }
    stop();
}

void LinkRelay::stop() {
    if (!worker_) return;
    QMetaObject::invokeMethod(
        worker_, [this] { delete worker_; }, Qt::BlockingQueuedConnection);
    worker_ = nullptr;
    thread_->quit();
    thread_->wait();
    threads_at_exit::ended();
}

void LinkRelay::stopAllAtExit() {
    std::lock_guard lock(liveRelaysMutex());
    for (LinkRelay* relay : liveRelays()) relay->stop();
}

QString LinkRelay::proxyUrl() const { return proxyUrl_; }

void LinkRelay::allowOnly(const QList<QUrl>& addresses) {
    if (worker_)
        QMetaObject::invokeMethod(worker_, [w = worker_, addresses] { w->allowOnly(addresses); });
}

void LinkRelay::onRequest(QObject* context, std::function<void()> counted) {
    if (worker_)
        QMetaObject::invokeMethod(
            worker_, [w = worker_, context, counted] { w->onRequest(context, counted); });
}

void LinkRelay::cut() {
    if (worker_) QMetaObject::invokeMethod(worker_, [w = worker_] { w->cut(); });
}

void LinkRelay::reopen() {
    if (worker_) QMetaObject::invokeMethod(worker_, [w = worker_] { w->reopen(); });
}

LinkRelay::Reading LinkRelay::take() { return worker_ ? worker_->take() : Reading{}; }
