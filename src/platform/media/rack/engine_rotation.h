#pragma once

#include <QString>
#include <array>
#include <vector>

// The player switches channels between a few libmpv cores (see MediaPlayer). The
// core that plays opens nothing new: the next channel opens in a core that
// holds nothing, while the one that played lets go of its channel, or keeps
// it playing, hidden and silent, for a few seconds, so that going back to the
// channel just left (the most common zap) only shows it again.
inline constexpr int kEngineSlots = 3;

struct EngineSlot {
    bool exists = false;       // its core has been made
    bool holdsStream = false;  // playing or opening a channel
    bool showsFrames = false;  // that channel has shown its first frame and plays on
    QString address;           // the address it opened last
};

struct ChannelSwitch {
    int next = -1;          // the core that plays the channel asked for
    bool takeBack = false;  // next still plays that channel: it only has to show again
    bool make = false;      // next has no core yet
    int kept = -1;          // the core that keeps a channel left after the switch, or -1
    std::vector<int> stop;  // cores that let go of their channels
};

// keeping: channels left are kept at all (the setting is not 0).
ChannelSwitch planChannelSwitch(const std::array<EngineSlot, kEngineSlots>& cores, int current,
                                int kept, const QString& address, bool keeping);

// QUORVANE_KEEP_CHANNEL_SECONDS: how long a channel left keeps playing, hidden
// and silent; 0 keeps none. 10 when not set or not a number from 0 to 60.
int keptChannelSeconds();
