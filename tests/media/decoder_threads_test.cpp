// The decoder's threads follow the stream: one for every channel of ordinary size (and for a
// stream whose size is not known yet), more for a big or costly one, never more than the
// machine's cores.
#include "platform/media/engine/decoder_threads.h"

#include <gtest/gtest.h>

namespace {

TEST(DecoderThreads, FollowTheStreamsWorkUpToTheCores) {
    const struct {
        const char* codec;
        int width, height;
        double fps;
        int cores;
        int threads;
    } cases[] = {
        {"h264", 320, 240, 25, 16, 1},    // the test channels
        {"h264", 1280, 720, 25, 16, 1},   // ordinary TV
        {"h264", 1920, 1080, 25, 16, 1},  //
        {"h264", 1920, 1080, 50, 16, 2},  // 104 million pixels a second
        {"hevc", 1920, 1080, 50, 16, 3},  // the same, in a costlier codec
        {"h264", 3840, 2160, 50, 16, 5},  //
        {"hevc", 3840, 2160, 50, 16, 9},  //
        {"HEVC", 3840, 2160, 50, 4, 4},   // no more than the cores
        {"av1", 7680, 4320, 60, 64, 16},  // and never more than 16
        {"hevc", 3840, 2160, 50, 1, 1},   // one core, one thread
        {"hevc", 0, 0, 50, 16, 1},        // size not known yet
        {"h264", 3840, 2160, 0, 16, 5},   // rate not known: 50 assumed
        {"h264", 640, 360, 1e9, 16, 1},   // a nonsense rate is held to 240
    };
    for (const auto& c : cases) {
        const VideoStreamShape stream{QString::fromLatin1(c.codec), c.width, c.height, c.fps};
        EXPECT_EQ(decoderThreadsFor(stream, c.cores), c.threads)
            << c.codec << " " << c.width << "x" << c.height << "@" << c.fps << " on " << c.cores
            << " cores";
    }
}

// A decoder is started again (the picture stops until the next key frame) at once only when
// its count is far too small, and otherwise only if it drops frames.
TEST(DecoderThreads, ADecoderIsRestartedOnlyWhenItCannotKeepUp) {
    const struct {
        int current, wanted;
        DecoderChange change;
    } cases[] = {
        {1, 1, DecoderChange::Keep},
        {2, 1, DecoderChange::Keep},
        {1, 2, DecoderChange::RestartIfDropping},  // 1080p50 H.264
        {1, 3, DecoderChange::RestartIfDropping},  // 1080p50 HEVC
        {1, 4, DecoderChange::RestartNow},
        {1, 9, DecoderChange::RestartNow},  // 2160p50 HEVC
        {2, 7, DecoderChange::RestartIfDropping},
        {2, 8, DecoderChange::RestartNow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decoderChangeFor(c.current, c.wanted), c.change)
            << c.current << " threads, " << c.wanted << " wanted";
}

}  // namespace
