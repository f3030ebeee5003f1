#include "encoder.h"

#include <sys/prctl.h>

#include <csignal>

namespace {

// 25 fps; the default picture of 320x240 keeps a station of several channels light enough to
// run beside the tests.
constexpr int kFps = 25;

QStringList commonArguments(const ChannelSource& source) {
    if (!source.loopFile.isEmpty())
        return {"-hide_banner", "-loglevel", "error",         "-nostdin", "-re", "-stream_loop",
                "-1",           "-i",        source.loopFile, "-c",       "copy"};
    // One lavfi graph for picture and tone, so that -re paces both together.
    const QString video = source.video + (source.video.contains('=') ? ':' : '=') +
                          QStringLiteral("size=%1:rate=%2").arg(source.size).arg(kFps);
    const QString graph = QStringLiteral("%1[out0];sine=frequency=%2:sample_rate=48000[out1]")
                              .arg(video)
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

ChannelSource channelSource(int index) {
    static const ChannelSource sources[] = {
        {"testsrc2", 440},    {"mandelbrot=maxiter=200", 550},
        {"smptebars", 660},   {"rgbtestsrc", 770},
        {"smptehdbars", 880}, {"testsrc", 990},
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
