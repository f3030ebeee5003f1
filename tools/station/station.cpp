/*
 * Starts the HTTP server, then one ffmpeg process per channel, and reports through signals when
 * the channels can be played or when an encoder is lost. HLS encoders are given folders under the
 * work directory, and the server's content points at the same root. MPEG-TS encoders write to
 * standard output, which is fed into a TsFanout that the server content refers to. A timer polls
 * both kinds until all have output. The order in start() matters, because the catalogue needs the
 * bound port.
 */
#include "station.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>

#include "catalogue.h"
#include "encoder.h"
#include "ts_fanout.h"

// The timer is only prepared here; start() sets it running once the encoders exist.
Station::Station(const StationOptions& options, QObject* parent)
    : QObject(parent), options_(options) {
    readyPoll_.setInterval(100);
    connect(&readyPoll_, &QTimer::timeout, this, &Station::checkReady);
}

Station::~Station() { stop(); }

bool Station::start() {
    if (!prepareFolders()) return false;
    if (!http_.listen(options_.port)) {
        std::fprintf(stderr, "quorvane-station: cannot listen on 127.0.0.1:%u: %s\n", options_.port,
                     qPrintable(http_.errorString()));
        return false;
    }
    // This comes after listen() because the demo catalogue contains port(), and a requested port
    // of 0 becomes a real number only once the server is bound. A failure here returns before any
    // encoder has been started.
    if (!setCatalogue()) return false;

    StationContent& content = http_.content();
    content.hlsRoot = options_.workDir + QStringLiteral("/hls");
    content.hlsChannels = options_.hlsChannels;
    for (int i = 0; i < options_.hlsChannels; ++i) startHlsChannel(i);
    for (int i = 0; i < options_.tsChannels; ++i) startTsChannel(i);
    // The content borrows these pointers; the fan-outs stay children of the Station.
    for (TsFanout* fanout : tsFanouts_) content.tsChannels.push_back(fanout);
    readyPoll_.start();
    return true;
}

bool Station::prepareFolders() {
    // Segments of an earlier run would make the station look ready before its encoders are.
    for (int i = 0; i < options_.hlsChannels; ++i) {
        QDir channel(options_.workDir + QStringLiteral("/hls/%1").arg(i));
        channel.removeRecursively();
        // mkpath also creates missing parents, so the work directory itself need not exist
        // beforehand.
        if (!QDir().mkpath(channel.path())) {
            std::fprintf(stderr, "quorvane-station: cannot create %s\n",
                         qPrintable(channel.path()));
            return false;
        }
    }
    return true;
}

bool Station::setCatalogue() {
    StationContent& content = http_.content();
    content.catalogueContentType = "application/javascript; charset=gb2312";
    switch (options_.catalogue) {
        case StationOptions::Catalogue::None:
            // No catalogue is a valid choice, so content.catalogue stays as it was and start()
            // goes on.
            return true;
        case StationOptions::Catalogue::Demo: {
            const Catalogue catalogue =
                demoCatalogue(port(), options_.hlsChannels, options_.tsChannels);
            content.catalogue = catalogueScript(catalogue);
            return true;
        }
        case StationOptions::Catalogue::File: {
            QFile file(options_.catalogueFile);
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "quorvane-station: cannot read %s\n",
                             qPrintable(options_.catalogueFile));
                return false;
            }
            // The bytes go out under the gb2312 content type set above, with no conversion, so the
            // file must already be in that encoding.
            content.catalogue = file.readAll();
            return true;
        }
    }
    return false;
}

void Station::startHlsChannel(int index) {
    auto* encoder = new QProcess(this);
    const QString dir = options_.workDir + QStringLiteral("/hls/%1").arg(index);
    // The handlers are connected before the start, so a failure to launch cannot be signalled
    // before anyone listens.
    watch(encoder, QStringLiteral("HLS channel %1").arg(index));
    ChannelSource source = channelSource(index);
    source.size = options_.pictureSize;
    source.displayAspect = options_.displayAspect;
    source.loopFile = options_.loopFile;
    startEncoder(encoder, hlsEncoderArguments(source, dir));
    encoders_.push_back(encoder);
}

void Station::startTsChannel(int index) {
    auto* encoder = new QProcess(this);
    auto* fanout = new TsFanout(this);
    // Output arrives in pieces of arbitrary length; feed() puts the packets back together.
    connect(encoder, &QProcess::readyReadStandardOutput, fanout,
            [encoder, fanout] { fanout->feed(encoder->readAllStandardOutput()); });
    watch(encoder, QStringLiteral("MPEG-TS channel %1").arg(index));
    // TS channels take their sources from index 2 on: with the default two HLS channels using 0
    // and 1, TS channel 0 gets 2. The offset is fixed and does not follow hlsChannels.
    ChannelSource source = channelSource(index + 2);
    source.size = options_.pictureSize;
    source.displayAspect = options_.displayAspect;
    source.loopFile = options_.loopFile;
    startEncoder(encoder, tsEncoderArguments(source));
    encoders_.push_back(encoder);
    tsFanouts_.push_back(fanout);
}

void Station::watch(QProcess* encoder, const QString& name) {
    connect(encoder, &QProcess::errorOccurred, this, [this, name](QProcess::ProcessError error) {
        // Only FailedToStart is reported here, since QProcess emits no finished() for it. A crash
        // does emit finished() and is reported below, so each loss gives one message.
        if (!stopping_ && error == QProcess::FailedToStart)
            emit failed(name + QStringLiteral(": ffmpeg could not be started"));
    });
    connect(encoder, &QProcess::finished, this, [this, name](int code, QProcess::ExitStatus) {
        if (!stopping_)
            emit failed(name + QStringLiteral(": ffmpeg ended (exit code %1)").arg(code));
    });
}

bool Station::hlsPlaylistReady(int index) const {
    QFile playlist(options_.workDir + QStringLiteral("/hls/%1/index.m3u8").arg(index));
    if (!playlist.open(QIODevice::ReadOnly)) return false;
    // A playlist has one #EXTINF tag per segment, so counting tags counts segments. A missing file
    // simply means not ready yet.
    return playlist.readAll().count("#EXTINF") >= 2;
}

void Station::checkReady() {
    for (int i = 0; i < options_.hlsChannels; ++i)
        if (!hlsPlaylistReady(i)) return;
    for (const TsFanout* fanout : tsFanouts_)
        if (!fanout->hasStarted()) return;
    // Stopping the timer first keeps ready() from being emitted again on a later tick.
    readyPoll_.stop();
    emit ready();
}

void Station::stop() {
    if (stopping_) return;
    // Set before any process is told to end, so that watch() does not report these exits as
    // failures. It also turns the destructor's call into a no-op after an explicit stop().
    stopping_ = true;
    readyPoll_.stop();
    // All encoders get the request before the first is handled by stopEncoder, so they can wind
    // down side by side.
    for (QProcess* encoder : encoders_) encoder->terminate();
    for (QProcess* encoder : encoders_) stopEncoder(encoder);
}
