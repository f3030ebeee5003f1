#include "encoder.h"

#include <sys/prctl.h>

#include <csignal>

namespace {

// 25 fps; the default picture of 320x240 keeps a station of several channels light enough to
// run beside the tests.
constexpr int kFps = kStationFps;

// How much larger than the channel's picture a looped zoom draws its one picture, and so how far
// it zooms in with full detail.
constexpr int kZoomDepth = 3;

QStringList commonArguments(const ChannelSource& source) {
    if (!source.loopFile.isEmpty())
        return {"-hide_banner", "-loglevel", "error",         "-nostdin", "-re", "-stream_loop",
                "-1",           "-i",        source.loopFile, "-c",       "copy"};
    // One lavfi graph for picture and tone, so that -re paces both together.
    const QString graph = QStringLiteral("%1[out0];sine=frequency=%2:sample_rate=48000[out1]")
                              .arg(videoGraph(source))
                              .arg(source.toneHz);
    QStringList arguments = {
        "-hide_banner", "-loglevel", "error", "-nostdin", "-re", "-f", "lavfi", "-i", graph,
        // A key frame every second exactly: one-second segments, and a TS joiner waits
        // no longer than a second for a picture.
        "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-pix_fmt", "yuv420p",
        "-g", QString::number(kFps), "-keyint_min", QString::number(kFps), "-sc_threshold", "0",
        "-c:a", "aac", "-b:a", "64k"};
    if (!source.displayAspect.isEmpty()) arguments << "-aspect" << source.displayAspect;
    return arguments;
}

}  // namespace

QString videoGraph(const ChannelSource& source) {
    const QString separator =
        source.video.contains('=') ? QStringLiteral(":") : QStringLiteral("=");
    if (!source.loopedZoom)
        return source.video + separator +
               QStringLiteral("size=%1:rate=%2").arg(source.size).arg(kFps);
    const QStringList size = source.size.split('x');
    const int width = size.value(0).toInt();
    const int height = size.value(1).toInt();
    // One picture, repeated (the loop filter keeps that one frame alone), and a zoom that is a
    // function of the frame number only, so every round is the same as the first.
    return source.video + separator +
           QStringLiteral(
               "size=%1x%2:rate=%3,trim=end_frame=1,loop=loop=-1:size=1,"
               "zoompan=z='1+%4*(1-cos(2*PI*on/%5))/2':x='iw/2-iw/zoom/2':"
               "y='ih/2-ih/zoom/2':d=1:s=%6:fps=%3")
               .arg(width * kZoomDepth)
               .arg(height * kZoomDepth)
               .arg(kFps)
               .arg(kZoomDepth - 1)
               .arg(kFps * kZoomRoundSeconds)
               .arg(source.size);
}

ChannelSource channelSource(int index) {
    static const ChannelSource sources[] = {
        {"testsrc2", 440},
        {"mandelbrot=maxiter=200:start_scale=3:end_scale=3",
         550,
         QStringLiteral("320x240"),
         {},
         {},
         true},
        {"smptebars", 660},
        {"rgbtestsrc", 770},
        {"smptehdbars", 880},
        {"testsrc", 990},
    };
    constexpr int count = sizeof(sources) / sizeof(sources[0]);
    return sources[index % count];
}

QStringList hlsEncoderArguments(const ChannelSource& source, const QString& outDir) {
    return commonArguments(source) + QStringList{"-f",
                                                 "hls",
                                                 "-hls_time",
                                                 "1",
                                                 "-hls_list_size",
                                                 "6",
                                                 "-hls_flags",
                                                 "delete_segments+omit_endlist",
                                                 "-hls_segment_filename",
                                                 outDir + "/seg_%05d.ts",
                                                 outDir + "/index.m3u8"};
}

QStringList tsEncoderArguments(const ChannelSource& source) {
    return commonArguments(source) + QStringList{"-f", "mpegts", "pipe:1"};
}

void startEncoder(QProcess* process, const QStringList& arguments) {
    process->setProgram(QStringLiteral("ffmpeg"));
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process->start(QIODevice::ReadOnly);
}

void stopEncoder(QProcess* process) {
    if (process->state() == QProcess::NotRunning) return;
    process->terminate();
    if (!process->waitForFinished(2000)) {
        process->kill();
        process->waitForFinished(2000);
    }
}
