#pragma once

class LinkRelay;
class MediaEngine;

// How the stream playing gives way to a lower bit rate of its channel while
// that one opens in another core. One rule decides when (the stream is let go
// of once it would otherwise run dry, or at once where holding on keeps the
// line from the lower bit rate); the two ways differ in how it is let go of
// and what it does meanwhile.
class StepDown {
public:
    virtual ~StepDown() = default;
    // Right as the step is asked for: let go of the stream at once.
    virtual bool letsGoAtOnce(double bufferedSeconds, double shareCarried) const = 0;
    // Takes the stream off the line.
    virtual void letGo(MediaEngine& engine, LinkRelay* relay) const = 0;
    // Let go of, it still plays what it holds (its readings, pauses and end
    // still count); otherwise it is stopped and stands for the lower bit rate.
    virtual bool playsOnWhenLetGo() const = 0;
};

// Where the engine goes to the network through the program's relay: the relay
// cuts it off the line at once while it plays on what it holds.
const StepDown& relayedStepDown();
// Where the engine goes to the network itself: its connection, opened on the
// faster line, keeps the slower line busy for seconds after its reader stops.
const StepDown& directStepDown();

// Where the engine goes to the network itself, a step down from a link that
// dropped lets go of the stream playing when it holds less than this (else
// at a quarter of it), since its connection keeps the slower line from the
// lower bit rate (docs/media-measurements.md).
inline constexpr double kLetGoBufferSeconds = 2.0;
