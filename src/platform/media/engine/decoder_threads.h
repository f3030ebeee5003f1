#pragma once

#include <QString>

// What the decoder knows of a video stream; zero where it does not know.
struct VideoStreamShape {
    QString codec;  // FFmpeg's codec name ("h264", "hevc", ...)
    int width = 0;
    int height = 0;
    double fps = 0;
};

// Threads for a channel's video decoder. With more than one, the decoder
// holds each frame back until the next ones have come (a frame interval more
// before the first picture of a live MPEG-TS channel), so a channel starts
// with one; a channel whose pictures need more work per second (size, rate,
// a costly codec) gets one thread per share of it, up to one per core.
inline constexpr int kQuickStartDecoderThreads = 1;
int decoderThreadsFor(const VideoStreamShape& stream, int cores);

// What to do about a decoder running with `current` threads that the stream
// wants `wanted` of, once its size is known: a new decoder starts at the next
// key frame (the picture stops for that long), so it is made at once only
// where the count is clearly too small, and otherwise only if frames are
// dropped.
enum class DecoderChange { Keep, RestartNow, RestartIfDropping };
DecoderChange decoderChangeFor(int current, int wanted);

// Frames a decoder may drop in the first seconds before it is restarted.
inline constexpr int kDroppedFramesBeforeRestart = 10;
inline constexpr int kDropWatchMs = 3000;
