/*
 * Cuts the encoder's bytes into whole packets, looks for the first program association table (PAT)
 * in each batch, and queues the batch for every joined client. Each client has its own backlog,
 * which drains into its socket both when new data arrives and when the socket reports progress.
 */
#include "ts_fanout.h"

#include <QTcpSocket>
#include <algorithm>

namespace {

constexpr char kSyncByte = 0x47;

bool startsPat(const char* packet) {
    // The PID is 13 bits: the low five of byte 1, then byte 2. The unsigned cast stops a byte
    // above 0x7f from being sign-extended over the upper bits.
    const int pid = ((packet[1] & 0x1f) << 8) | static_cast<unsigned char>(packet[2]);
    const bool unitStart = packet[1] & 0x40;
    return pid == 0 && unitStart;
}

}  // namespace

TsFanout::TsFanout(QObject* parent) : QObject(parent) {}

void TsFanout::feed(const QByteArray& bytes) {
    carry_ += bytes;
    // ffmpeg writes aligned packets; should a byte ever go missing, find the sync again.
    qsizetype start = 0;
    while (start < carry_.size() && carry_[start] != kSyncByte) ++start;
    if (start > 0) carry_.remove(0, start);

    // Rounds down to full packets: of 400 bytes, 376 go out and 24 wait in carry_ for the next
    // call.
    const qsizetype whole = carry_.size() / kPacketSize * kPacketSize;
    if (whole == 0) return;
    const QByteArray packets = carry_.left(whole);
    carry_.remove(0, whole);

    qsizetype firstPat = -1;
    for (qsizetype at = 0; at < packets.size(); at += kPacketSize) {
        if (startsPat(packets.constData() + at)) {
            firstPat = at;
            break;
        }
    }
    if (firstPat >= 0) patSeen_ = true;
    deliver(packets, firstPat);
}

void TsFanout::deliver(const QByteArray& packets, qsizetype firstPat) {
    for (std::size_t i = 0; i < clients_.size(); ++i) {
        Client& client = clients_[i];
        if (!client.joined) {
            // No PAT in this batch, so the client keeps waiting.
            if (firstPat < 0) continue;
            client.joined = true;
            client.backlog += packets.mid(firstPat);
        } else {
            client.backlog += packets;
        }
        if (client.backlog.size() > kMaxBacklog) {
            // Dropping joined as well makes the client wait for a PAT in a later batch.
            client.backlog.clear();
            client.joined = false;
            continue;
        }
        flush(client);
    }
}

void TsFanout::flush(Client& client) {
    // The limit is tested before each write, so a socket may exceed it by up to one 64 KiB chunk.
    while (!client.backlog.isEmpty() && client.socket->bytesToWrite() < kSocketHighWater) {
        const qsizetype chunk = std::min<qsizetype>(client.backlog.size(), 64 * 1024);
        const qint64 written = client.socket->write(client.backlog.constData(), chunk);
        if (written <= 0) return;
        client.backlog.remove(0, written);
    }
}

void TsFanout::addClient(QTcpSocket* socket) {
    clients_.push_back({socket, {}, false});
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
        // Looked up each time, because a Client's address changes when the vector grows or
        // shrinks.
        if (Client* client = find(socket)) flush(*client);
    });
    // Incoming data is read and discarded so that it does not pile up.
    connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QObject::destroyed, this, [this, socket] { remove(socket); });
}

TsFanout::Client* TsFanout::find(QTcpSocket* socket) {
    for (Client& client : clients_)
        if (client.socket == socket) return &client;
    return nullptr;
}

void TsFanout::remove(QTcpSocket* socket) {
    std::erase_if(clients_, [socket](const Client& c) { return c.socket == socket; });
}
