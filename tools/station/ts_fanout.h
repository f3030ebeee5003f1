#pragma once

#include <QByteArray>
#include <QObject>
#include <vector>

class QTcpSocket;

// Hands one live MPEG-TS byte stream to any number of HTTP clients. A client joins at the live
// edge, at the next PAT, so it begins with whole packets and a program table. A client that
// reads slower than the stream arrives loses its backlog beyond a bound and joins again at the
// next PAT, instead of making the station grow without limit.
class TsFanout : public QObject {
    Q_OBJECT
public:
    static constexpr int kPacketSize = 188;
    static constexpr qsizetype kMaxBacklog = 2 * 1024 * 1024;
    static constexpr qint64 kSocketHighWater = 256 * 1024;

    explicit TsFanout(QObject* parent = nullptr);

    // Bytes as the encoder wrote them; not necessarily whole packets.
    void feed(const QByteArray& bytes);

    // The socket has had its response head; from now on it gets the stream.
    void addClient(QTcpSocket* socket);

    bool hasStarted() const { return patSeen_; }
    int clientCount() const { return static_cast<int>(clients_.size()); }

private:
    struct Client {
        QTcpSocket* socket;
        QByteArray backlog;
        bool joined;
    };

    void deliver(const QByteArray& packets, qsizetype firstPat);
    void flush(Client& client);
    Client* find(QTcpSocket* socket);
    void remove(QTcpSocket* socket);

    QByteArray carry_;
    std::vector<Client> clients_;
    bool patSeen_ = false;
};
