#pragma once

#include <QList>
#include <deque>

// Which of a channel's bit rates the link carries. It starts from what the
// link has shown before (or in the middle of the offer when nothing is known:
// the highest variant of a channel is often more than a home link keeps up
// with), steps down at once when the sound and picture would run out, and up
// only when the link has carried the next bit rate with margin for a while.
// It is fed what the engine reports a few times a second, and the program's
// own timed downloads of the next variant's segments (probes).
class VariantChooser {
public:
    struct Sample {
        qint64 atMs = 0;
        // The engine is not reading: its buffer is as full as it keeps it.
        bool readerIdle = false;
        double bufferedSeconds = 0;
        double inputBytesPerSecond = 0;  // the network layer's rate over the last second
        bool stalled = false;            // the picture waits for data
        // Where the decoders read (s of the stream): with bufferedSeconds, how
        // much of the stream has come in. The network layer's rate is only
        // updated between reads, so a slow link leaves it high for seconds;
        // the stream that came in tells at once.
        double readerSeconds = -1;  // -1: not known
        // What the program's own relay saw come in since the last sample
        // (-1: the engine goes to the network itself), and how long of it a
        // download waited on the link: its rate has no lag, and a wait for
        // the next segment at the live edge is no download.
        qint64 linkBytes = -1;
        qint64 linkBusyMs = 0;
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

    // Whether a probe of the next variant up is due now.
    bool wantsProbe(qint64 atMs) const;
    void probeStarted(qint64 atMs);
    // A probe's result: whether the segment came within its duration over
    // kUpMargin, and at what rate. Returns the variant to step to, or -1.
    int probed(bool inTime, qint64 bitsPerSecond, qint64 atMs);

    // What the link carried lately (bit/s), 0 when not known.
    qint64 linkEstimate() const { return estimate_; }
    // At the last step down: the share of the bit rate the link carried (0
    // when the picture stood still waiting).
    double shareCarried() const { return shareCarried_; }
    // A link carrying less than this share of the bit rate has dropped, and
    // will not bring the rest of what was asked of it soon.
    static constexpr double kDroppedShare = 0.5;

    // A step up needs the next variant's segments to come this many times
    // faster than they play...
    static constexpr double kUpMargin = 1.4;
    // ...in probes this far apart, with no stall and no failed probe between.
    static constexpr qint64 kUpHoldMs = 10000;
    // Probes this many times faster than the next bit rate, this many in a row, tell a line
    // that carries it at once (a line that flips between slow and fast is followed within
    // seconds of turning fast).
    static constexpr double kFastUpMargin = 2.0;
    static constexpr int kFastUpProbes = 3;

private:
    // What the link brought (bit/s) over the down window, over its last
    // second, and the slowest of what was seen; -1 where nothing tells.
    struct Rates {
        double window = -1;
        double lately = -1;
        double slowest = -1;
        double carried = 0;  // what shareCarried() tells of
    };
    Rates engineRates(const Sample& s, double bitRate) const;
    Rates relayRates(qint64 atMs) const;
    void noteFastLink(qint64 atMs);
    int fittingVariant(double bitsPerSecond, double margin) const;

    QList<qint64> bandwidths_;
    QList<bool> failed_;
    int current_ = 0;
    qint64 since_ = 0;  // of the current variant's first sample
    qint64 settleMs_ = 0;
    bool started_ = false;
    std::deque<Sample> recent_;  // the last few seconds
    qint64 lastStallMs_ = -1;
    qint64 lastProbeMs_ = -1;
    qint64 lastProbeEndMs_ = -1;
    bool probing_ = false;
    int failedProbes_ = 0;     // in a row
    int fastProbes_ = 0;       // in a row, at kFastUpMargin
    qint64 firstPassMs_ = -1;  // the first of the passing probes in a row
    // When the relay last saw this variant's downloads come clearly faster than the next bit rate.
    qint64 linkFastMs_ = -1;
    qint64 estimate_ = 0;
    double shareCarried_ = 1;
};
