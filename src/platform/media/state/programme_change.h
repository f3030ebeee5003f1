#pragma once

#include <QtGlobal>
#include <optional>

// A broadcaster may change what a stream carries while it plays: a new programme table (the
// sound from AAC to AC-3, on its PID or on a new one) or, behind an HLS discontinuity, another
// codec and size. The engine then holds the picture and the sound still while data keeps
// coming: it decodes the new sound with the old decoder, waits on a track nothing feeds, or
// waits for timestamps that started again. These rules tell such a standstill from a slow link,
// and bound what is done about it.
namespace programme_change {

// What the engine shows of the stream now.
struct Sample {
    qint64 atMs = 0;
    double position = -1;  // the picture's time; < 0 when there is none
    double cacheEnd = -1;  // the time of the last data read; < 0 when unknown
};

// Stood still: the position has not moved for kStillMs while the data read grew by
// kGrowthSeconds or more, or lies kAheadSeconds or more ahead of it (behind a discontinuity
// the position starts again from zero and the data read keeps the old times). A slow link
// stands still with nothing read ahead.
class Standstill {
public:
    static constexpr qint64 kStillMs = 900;
    static constexpr double kGrowthSeconds = 0.7;
    static constexpr double kAheadSeconds = 1.5;

    // True once per standstill, when it is seen.
    bool seen(const Sample& sample);
    void reset() { since_.reset(); }

private:
    std::optional<Sample> since_;  // the last sample at which the position moved
    bool told_ = false;
};

// The stream is opened again in place at most once every kReopenSpacingMs, and after
// kReopensInARow that each met another standstill within kSteadyMs, no more for that channel:
// a stream that stands still whatever is done is left as it is.
class Reopenings {
public:
    static constexpr qint64 kReopenSpacingMs = 20000;
    static constexpr int kReopensInARow = 3;
    static constexpr qint64 kSteadyMs = 60000;

    bool allowed(qint64 nowMs) const;
    void reopened(qint64 nowMs);
    // The picture has moved on since the last standstill, which was at sinceMs.
    void playedSteadily(qint64 sinceMs, qint64 nowMs);
    void reset() { *this = Reopenings(); }

private:
    std::optional<qint64> last_;
    int inARow_ = 0;
};

}  // namespace programme_change
