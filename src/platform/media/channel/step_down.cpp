/*
 * Supplies the two ways of letting a stream go as stateless objects, each built at the first call
 * of its function and shared by reference from then on.
 */
#include "platform/media/channel/step_down.h"

#include "platform/media/channel/link_relay.h"
#include "platform/media/channel/variant_chooser.h"
#include "platform/media/engine/media_engine.h"

namespace {

class RelayedStepDown : public StepDown {
public:
    bool letsGoAtOnce(double, double) const override { return true; }
    // The relay must not be null here; the direct way ignores it and stops the engine instead.
    void letGo(MediaEngine&, LinkRelay* relay) const override { relay->cut(); }
    bool playsOnWhenLetGo() const override { return true; }
};

class DirectStepDown : public StepDown {
public:
    // What it holds plays on only where it outlasts the slower line's wait.
    bool letsGoAtOnce(double bufferedSeconds, double shareCarried) const override {
        // Both must hold: with 2.0 seconds buffered the answer is no, however little the line
        // carried.
        return bufferedSeconds < kLetGoBufferSeconds &&
               shareCarried < VariantChooser::kDroppedShare;
    }
    void letGo(MediaEngine& engine, LinkRelay*) const override { engine.stop(); }
    bool playsOnWhenLetGo() const override { return false; }
};

}  // namespace

const StepDown& relayedStepDown() {
    static const RelayedStepDown way;
    return way;
}

const StepDown& directStepDown() {
    static const DirectStepDown way;
    return way;
}
