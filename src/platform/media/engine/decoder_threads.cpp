#include "platform/media/engine/decoder_threads.h"

#include <QtGlobal>
#include <cmath>

namespace {

// Pixels a second one decoder thread is given of an H.264 stream: about half
// of what one core of a modest machine decodes of a broadcast stream (1080p50
// H.264 is 104 million a second), so that a stream never runs at the edge of
// its threads. Each thread holds frames of its own: a 2160p stream costs some
// 25 MiB a thread, so the count is not raised further than that.
constexpr double kPixelsPerThread = 100e6;
// A rate not known yet (the first frame of a stream opened without probing)
// is taken as the highest broadcast one: too many threads cost some memory,
// too few a stuttering picture.
constexpr double kAssumedFps = 50;
constexpr int kMostThreads = 16;

// HEVC, VP9 and AV1 cost about twice as much per pixel to decode in software.
double codecWeight(const QString& codec) {
    static const char* const costly[] = {"hevc", "h265", "vp9", "av1"};
    for (const char* name : costly)
        if (codec.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return 2.0;
    return 1.0;
}

}  // namespace

DecoderChange decoderChangeFor(int current, int wanted) {
    if (wanted <= current) return DecoderChange::Keep;
    return wanted >= 4 * current ? DecoderChange::RestartNow : DecoderChange::RestartIfDropping;
}

int decoderThreadsFor(const VideoStreamShape& stream, int cores) {
    if (stream.width <= 0 || stream.height <= 0) return kQuickStartDecoderThreads;
    const double fps = stream.fps > 0 && std::isfinite(stream.fps) ? stream.fps : kAssumedFps;
    const double work =
        double(stream.width) * stream.height * qMin(fps, 240.0) * codecWeight(stream.codec);
    const int wanted = int(std::ceil(work / kPixelsPerThread));
    const int most = qBound(kQuickStartDecoderThreads, cores, kMostThreads);
    return qBound(kQuickStartDecoderThreads, wanted, most);
}
