#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// One option a libmpv core is started with, and why it has that value.
struct EngineOption {
    const char* name;
    QByteArray value;
    const char* why;
};

// What some options depend on: where the picture goes and what the machine has.
struct EngineSurroundings {
    bool nativeWindow = false;  // libmpv draws into a window of ours; else no picture
    bool softwareGl = false;    // OpenGL here is drawn by the CPU (or missing)
    QByteArray audioOutput;     // the audio outputs this machine has, as "ao" takes them
    bool systemCaFile = false;  // the system's CA bundle is there
    // libmpv's video outputs to try in order, for a native window; empty:
    // chosen from what OpenGL is here.
    QByteArray videoOutputs;
    // No native window: the frames go to the program through libmpv's render
    // API (a Wayland session without X).
    bool renderApi = false;
};

// The video outputs a setting names ("gpu,x11"), as "vo" takes them; empty
// unless every name is one of the outputs that draw into a native window.
QByteArray chosenVideoOutputs(const QString& setting);

// The system's CA bundle on Debian and its relatives; without a CA file libmpv
// could not verify any https stream.
inline constexpr const char* kSystemCaFile = "/etc/ssl/certs/ca-certificates.crt";

// How much of a live stream the engine reads ahead of what it plays.
inline constexpr double kReadAheadSeconds = 2;
// ...and of an HLS playlist, whose segments come in bursts: enough to ride out
// a segment that comes late, or one of the program's timed downloads.
inline constexpr double kPlaylistReadAheadSeconds = 4;
// How much of an HLS playlist's stream FFmpeg reads to learn its tracks.
inline constexpr double kPlaylistAnalyzeSeconds = 1;

// How long FFmpeg waits for a server that sends nothing before the open fails.
inline constexpr int kNetworkTimeoutSeconds = 8;

// What libmpv's FFmpeg demuxer is given for a live stream (demuxer-lavf-o).
// A channel's address is opened without FFmpeg's HLS demuxer, which would
// load every variant a master playlist lists: the program reads a playlist
// itself and hands the engine the one media playlist it chose, opened with
// hlsPlaylist.
QByteArray liveDemuxerOptions(bool hlsPlaylist = false);
// The FFmpeg demuxers a channel may be read with, comma-separated.
QByteArray streamFormatWhitelist(bool hlsPlaylist = false);

// The largest picture a channel may have (8192x4320): the decoder refuses a
// stream whose header claims more.
inline constexpr qint64 kLargestPicturePixels = 8192LL * 4320;
// The line of FFmpeg's log with which a decoder refuses a picture over that.
bool saysPictureIsTooLarge(const QByteArray& logText);

// Every option set before mpv_initialize(), in the order it is set.
QList<EngineOption> engineOptions(const EngineSurroundings& surroundings);
