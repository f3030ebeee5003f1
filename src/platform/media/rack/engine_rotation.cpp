#include "platform/media/rack/engine_rotation.h"

#include <QtGlobal>

namespace {

constexpr int kDefaultKeepSeconds = 10;
constexpr int kLongestKeepSeconds = 60;

int freeSlot(const std::array<EngineSlot, kEngineSlots>& cores, int current, int kept) {
    for (int i = 0; i < kEngineSlots; ++i)
        if (i != current && i != kept && cores[i].exists && !cores[i].holdsStream) return i;
    return -1;
}

int unmadeSlot(const std::array<EngineSlot, kEngineSlots>& cores) {
    for (int i = 0; i < kEngineSlots; ++i)
        if (!cores[i].exists) return i;
    return -1;
}

}  // namespace

ChannelSwitch planChannelSwitch(const std::array<EngineSlot, kEngineSlots>& cores, int current,
                                int kept, const QString& address, bool keeping) {
    ChannelSwitch plan;
    plan.kept = kept;
    // The channel that plays (or opens) asked for again: it is loaded again where it is, so
    // that there is never a second copy of it.
    if (cores[current].holdsStream && cores[current].address == address) {
        plan.next = current;
        return plan;
    }
    const bool takeBack =
        kept >= 0 && kept != current && cores[kept].showsFrames && cores[kept].address == address;
    if (!takeBack && !cores[current].holdsStream) {
        plan.next = current;  // nothing to let go of
        return plan;
    }
    if (takeBack) {
        plan.next = kept;
        plan.takeBack = true;
        plan.kept = -1;
    } else if (const int free = freeSlot(cores, current, kept); free >= 0) {
        plan.next = free;
    } else if (const int unmade = unmadeSlot(cores); unmade >= 0) {
        plan.next = unmade;
        plan.make = true;
    } else if (kept >= 0 && kept != current) {
        plan.next = kept;  // its channel is replaced by the new one
        plan.kept = -1;
    } else {
        plan.next = current;
        return plan;
    }
    // The channel being left.
    if (keeping && cores[current].showsFrames) {
        if (plan.kept >= 0) plan.stop.push_back(plan.kept);
        plan.kept = current;
    } else {
        plan.stop.push_back(current);
    }
    return plan;
}

int keptChannelSeconds() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("QUORVANE_KEEP_CHANNEL_SECONDS", &ok);
    if (!ok || seconds < 0 || seconds > kLongestKeepSeconds) return kDefaultKeepSeconds;
    return seconds;
}
