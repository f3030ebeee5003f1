/*
 * Answers HTTP requests on the loopback interface from the catalogue in memory, the HLS files on
 * disk and the live TS channels. Each socket's readyRead leads to serve, which cuts the incoming
 * bytes into request heads and passes them one by one to answer. File and catalogue replies can
 * leave the connection open for another request. A TS request instead hands the socket to its
 * channel's fanout, and this class stops reading from it.
 */
#include "http_server.h"

#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>

#include "ts_fanout.h"

namespace {

constexpr qsizetype kMaxHead = 16 * 1024;
constexpr const char* kCataloguePath = "/ferndrop/updata/tv/data.js";

struct Reply {
    int status = 404;
    QByteArray contentType = "text/plain; charset=utf-8";
    QByteArray body;
};

QByteArray reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        default:
            return "Error";
    }
}

Reply notFound() { return {404, "text/plain; charset=utf-8", "not found\n"}; }

// A segment or playlist name as ffmpeg writes them; nothing that could leave the folder.
bool isPlainFileName(const QString& name) {
    static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z0-9_-][A-Za-z0-9_.-]*$)"));
    return plain.match(name).hasMatch() && !name.contains(QLatin1String(".."));
}

// Gives a number from 0 to count - 1, or nothing. Three digits at most keep toInt from
// overflowing, and leading zeros are accepted, so "007" is channel 7 when count is at least 8.
std::optional<int> channelNumber(const QString& text, int count) {
    static const QRegularExpression digits(QStringLiteral(R"(^\d{1,3}$)"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const int n = text.toInt();
    if (n >= count) return std::nullopt;
    return n;
}

Reply hlsFile(const StationContent& content, const QString& channel, const QString& name) {
    const std::optional<int> n = channelNumber(channel, content.hlsChannels);
    if (!n || !isPlainFileName(name)) return notFound();
    QByteArray type;
    if (name.endsWith(QLatin1String(".m3u8")))
        type = "application/vnd.apple.mpegurl";
    else if (name.endsWith(QLatin1String(".ts")))
        type = "video/mp2t";
    else
        return notFound();
    // Read whole: ffmpeg may delete an old segment at any moment.
    QFile file(content.hlsRoot + QStringLiteral("/%1/").arg(*n) + name);
    // A segment that has already left the playlist and been deleted ends here as an ordinary 404.
    if (!file.open(QIODevice::ReadOnly)) return notFound();
    return {200, type, file.readAll()};
}

// Without a length the header is left out, and the client takes the body as lasting until the
// connection closes. Such a reply therefore needs keepAlive to be false.
QByteArray responseHead(int status, const QByteArray& type, std::optional<qsizetype> length,
                        bool keepAlive) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                      "\r\nContent-Type: " + type + "\r\nCache-Control: no-cache\r\n";
    if (length) head += "Content-Length: " + QByteArray::number(*length) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}

}  // namespace

HttpServer::HttpServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &HttpServer::accept);
}

// Port 0 lets the system choose a free port, which port() reports afterwards.
bool HttpServer::listen(quint16 port) { return server_.listen(QHostAddress::LocalHost, port); }

void HttpServer::accept() {
    // One signal can stand for several waiting connections, so take them until none is left.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
    }
}

// A head may arrive in pieces, and one read may bring several heads. The loop answers the complete
// ones in order and stores the rest on the socket for the next readyRead.
void HttpServer::serve(QTcpSocket* socket) {
    // The bytes of an unfinished request head wait on the socket itself.
    QByteArray pending = socket->property("pending").toByteArray() + socket->readAll();
    for (;;) {
        const qsizetype end = pending.indexOf("\r\n\r\n");
        if (end < 0) {
            if (pending.size() > kMaxHead) {
                socket->write(responseHead(400, "text/plain", 0, false));
                socket->disconnectFromHost();
                return;
            }
            socket->setProperty("pending", pending);
            return;
        }
        const QByteArray head = pending.left(end);
        // The 4 skips the blank line's "\r\n\r\n". No request body is read: whatever follows
        // counts as the next head.
        pending.remove(0, end + 4);
        if (!answer(socket, head)) {
            // After false the socket is closing or belongs to a fanout, so leftover bytes must not
            // be parsed as requests.
            socket->setProperty("pending", QByteArray());
            return;
        }
    }
}

bool HttpServer::answer(QTcpSocket* socket, const QByteArray& head) {
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        socket->write(responseHead(400, "text/plain", 0, false));
        socket->disconnectFromHost();
        return false;
    }
    const QByteArray& method = requestLine[0];
    // HTTP/1.1 keeps the connection unless the client sends "close"; HTTP/1.0 closes it unless the
    // client sends "keep-alive".
    bool keepAlive = requestLine[2] == "HTTP/1.1";
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed().toLower();
        if (line.startsWith("connection:"))
            keepAlive = !line.contains("close") && (keepAlive || line.contains("keep-alive"));
    }
    if (method != "GET" && method != "HEAD") {
        socket->write(responseHead(405, "text/plain", 0, false));
        socket->disconnectFromHost();
        return false;
    }

    QByteArray target = requestLine[1];
    if (const qsizetype query = target.indexOf('?'); query >= 0) target.truncate(query);
    const QString path = QString::fromLatin1(target);
    const QStringList parts = path.split('/');

    // The leading slash makes the first part empty: "/ts/0" splits into "", "ts" and "0". A bad
    // channel number falls through to the 404 below.
    if (parts.size() == 3 && parts[0].isEmpty() && parts[1] == QLatin1String("ts")) {
        const std::optional<int> n = channelNumber(parts[2], content_.tsChannels.size());
        if (n) {
            socket->write(responseHead(200, "video/mp2t", std::nullopt, false));
            if (method == "HEAD") {
                socket->disconnectFromHost();
            } else {
                // Must come before the handover, or later bytes from the client would still reach
                // serve and an HTTP reply could land in the middle of the stream.
                disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
                content_.tsChannels[*n]->addClient(socket);
            }
            return false;
        }
    }

    Reply reply = notFound();
    if (path == QLatin1String(kCataloguePath) && content_.catalogue)
        reply = {200, content_.catalogueContentType, *content_.catalogue};
    else if (parts.size() == 4 && parts[0].isEmpty() && parts[1] == QLatin1String("hls"))
        reply = hlsFile(content_, parts[2], parts[3]);

    // HEAD gets the same head as GET, with the length of the body it leaves out.
    socket->write(responseHead(reply.status, reply.contentType, reply.body.size(), keepAlive));
    if (method == "GET") socket->write(reply.body);
    if (!keepAlive) {
        // Closes only after the queued reply has been written.
        socket->disconnectFromHost();
        return false;
    }
    return true;
}
