#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QVector>
#include <optional>

class TsFanout;
class QTcpSocket;

// What the station serves, by path:
//   /hls/<n>/<file>              files of hlsRoot/<n>/ (plain file names only)
//   /ts/<n>                      the live MPEG-TS of channel n
//   /ferndrop/updata/tv/data.js  the catalogue script, when there is one
// and 404 for everything else.
struct StationContent {
    QString hlsRoot;
    int hlsChannels = 0;
    QVector<TsFanout*> tsChannels;
    std::optional<QByteArray> catalogue;
    QByteArray catalogueContentType;
};

// HTTP/1.1 on 127.0.0.1, GET and HEAD, persistent connections for files.
class HttpServer : public QObject {
    Q_OBJECT
public:
    explicit HttpServer(QObject* parent = nullptr);

    bool listen(quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }

    // The catalogue is set once the port is known, since its addresses name the port.
    StationContent& content() { return content_; }

private:
    void accept();
    void serve(QTcpSocket* socket);
    // True when the request was answered and the connection may carry another one.
    bool answer(QTcpSocket* socket, const QByteArray& head);

    QTcpServer server_;
    StationContent content_;
};
