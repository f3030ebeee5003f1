#pragma once

#include <QList>
#include <deque>

// Which of a channel's bit rates the link carries. It starts from what the
// link has shown before (or in the middle of the offer when nothing is known:
// the highest variant of a channel is often more than a home link keeps up
// with), steps down at once when the sound and picture would run out, and up
// only when the link has carried well over the next bit rate for a while.
// It is fed what the engine reports a few times a second.
class VariantChooser {
public:
    struct Sample {
        qint64 atMs = 0;
        // The engine is not reading: its buffer is as full as it keeps it.
        bool readerIdle = false;
        qint64 forwardBytes = 0;         // read and not yet played
        double bufferedSeconds = 0;      // of the same
        double inputBytesPerSecond = 0;  // the network layer's rate over the last second
        bool stalled = false;            // the picture waits for data
    };

    // bandwidths: bit/s, lowest first; linkBitsPerSecond: 0 when unknown.
    VariantChooser(const QList<qint64>& bandwidths, qint64 linkBitsPerSecond);

    int current() const { return current_; }
    // The next sample; returns the variant to step to, or -1 to stay.
    int sample(const Sample& s);
    // The step to variant index is made (its picture shows from atMs on).
    void stepped(int index, qint64 atMs);
    // The current variant could not be opened: the one to try instead (the
    // next lower bit rate not tried yet, else the next higher), which becomes
    // current; -1 when every one has failed.
    int failed();
    // What the link carried lately (bit/s), 0 when not known yet.
    qint64 linkEstimate() const;

    // Steps up need the link to carry this much more than the next bit rate...
    static constexpr double kUpMargin = 1.4;
    // ...for this long.
    static constexpr qint64 kUpHoldMs = 10000;

private:
    struct Intake {
        qint64 atMs;
        double bytes;
        double ms;
    };
    int fittingVariant(double bitsPerSecond, double margin) const;

    QList<qint64> bandwidths_;
    QList<bool> failed_;
    int current_ = 0;
    qint64 since_ = 0;  // of the current variant's first sample
    bool started_ = false;
    std::deque<Sample> recent_;  // the last few seconds
    std::deque<Intake> intake_;  // reading bursts of the last kUpHoldMs
    qint64 aboveSinceMs_ = -1;   // the estimate has held above the next bit rate since
    qint64 lastStallMs_ = -1;
};
