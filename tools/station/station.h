#pragma once

#include <QObject>
#include <QTimer>
#include <vector>

#include "http_server.h"
#include "station_options.h"

class QProcess;
class TsFanout;

// The encoders, the fan-outs of the MPEG-TS channels and the HTTP server, started together.
// Emits ready() once every channel has something to play: each HLS playlist lists at least two
// segments and each MPEG-TS channel has sent its first program table.
class Station : public QObject {
    Q_OBJECT
public:
    explicit Station(const StationOptions& options, QObject* parent = nullptr);
    ~Station() override;

    // False with a message on standard error when the station cannot start.
    bool start();
    void stop();
    quint16 port() const { return http_.port(); }

signals:
    void ready();
    // An encoder ended on its own: the station can no longer serve what it lists.
    void failed(const QString& why);

private:
    bool prepareFolders();
    bool setCatalogue();
    void startHlsChannel(int index);
    void startTsChannel(int index);
    void watch(QProcess* encoder, const QString& name);
    void checkReady();
    bool hlsPlaylistReady(int index) const;

    StationOptions options_;
    HttpServer http_;
    std::vector<QProcess*> encoders_;
    std::vector<TsFanout*> tsFanouts_;
    QTimer readyPoll_;
    bool stopping_ = false;
};
