#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// One live picture-and-tone source made by ffmpeg's lavfi generators.
struct ChannelSource {
    QString video;  // a lavfi video source with its options
    int toneHz;
    QString size = QStringLiteral("320x240");  // WxH
    QString displayAspect = {};                // "W:H", or empty: square pixels
    QString loopFile = {};                     // a recording sent in a loop instead
    // The source's first picture, drawn larger, zoomed into and out of again, one round every
    // kZoomRoundSeconds: a generator that zooms for ever runs out of detail within minutes.
    bool loopedZoom = false;
};

constexpr int kStationFps = 25;
constexpr int kZoomRoundSeconds = 60;

// The lavfi chain that makes the source's pictures at kStationFps, with no sound.
QString videoGraph(const ChannelSource& source);

// The sources channels take in turn: HLS channel i takes source i, MPEG-TS channel j takes
// source j + 2, so the first three channels all look different.
ChannelSource channelSource(int index);

// ffmpeg arguments for a live HLS channel written into outDir/index.m3u8.
QStringList hlsEncoderArguments(const ChannelSource& source, const QString& outDir);

// ffmpeg arguments for a live MPEG-TS channel written to standard output.
QStringList tsEncoderArguments(const ChannelSource& source);

// Starts ffmpeg with the arguments. The child gets SIGKILL from the kernel when the station
// dies, so a station killed hard leaves no encoder behind.
void startEncoder(QProcess* process, const QStringList& arguments);

// Asks the encoder to stop, and kills it if it has not within a short time.
void stopEncoder(QProcess* process);
