#pragma once

#include <QString>

// What the decoder knows of a video stream; zero where it does not know.
struct VideoStreamShape {
    QString codec;  // FFmpeg's codec name ("h264", "hevc", ...)
    int width = 0;
    int height = 0;
    double fps = 0;
};

// Threads for a channel's video decoder. Each thread holds frames back before
// the first one is shown, so a small channel gets the quick-start count;
// a channel whose pictures need more work per second (size, rate, a costly
// codec) gets one thread per share of it, up to one per core.
inline constexpr int kQuickStartDecoderThreads = 2;
int decoderThreadsFor(const VideoStreamShape& stream, int cores);
