// Which core plays a channel asked for, which keeps the channel left and which let go: the
// channel just left is only shown again, a new channel opens in a core that holds nothing (made
// if need be), and at most one channel is kept.
#include "platform/media/rack/engine_rotation.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// A slot written as text: "-" not made, "." free, "o" opening a channel, "P" playing one; the
// letter after it is the channel (its address).
std::array<EngineSlot, kEngineSlots> coresFrom(const char* text) {
    std::array<EngineSlot, kEngineSlots> result;
    // Slot i takes characters 2i and 2i+1, so a row's text needs two characters for every slot: in
    // "PAoB--" slot 1 reads 'o' and 'B'.
    for (int i = 0; i < kEngineSlots; ++i) {
        const char state = text[2 * i];
        EngineSlot& slot = result[i];
        // A '.' slot exists but has both flags below false, which is what makes it a core that can
        // take a new channel without being made.
        slot.exists = state != '-';
        slot.holdsStream = state == 'o' || state == 'P';
        // Only 'P' sets this as well as holdsStream, and the plan turns on the difference: asked
        // for A, "PAPB--" takes slot 0 back, while "oAPB--" stops slot 0 and opens A anew in slot
        // 2.
        slot.showsFrames = state == 'P';
        // The address is filled in for free slots too, so ".A" is a core that still names channel
        // A without holding its stream.
        slot.address = QString(QLatin1Char(text[2 * i + 1]));
    }
    return result;
}

TEST(EngineRotation, KeepsTheChannelLeftAndOpensNewOnesInAFreeCore) {
    const struct {
        const char* why;
        const char* cores;
        // Slot indexes, as are next, kept_after and the entries of stop; -1 means that no channel
        // is kept.
        int current, kept;
        char asked;
        bool keeping;
        int next;
        // In these rows make is true exactly when next is a '-' slot.
        bool takeBack, make;
        int kept_after;
        // A core that is reused is not listed: in "PAPBPC" the kept slot 1 takes D itself, so stop
        // stays empty although B goes.
        std::vector<int> stop;
    } cases[] = {
        {"first channel", ".x----", 0, -1, 'A', true, 0, false, false, -1, {}},
        {"first switch makes a second core", "PA----", 0, -1, 'B', true, 1, false, true, 0, {}},
        {"back to the channel just left", "PAPB--", 1, 0, 'A', true, 0, true, false, 1, {}},
        {"a third channel makes a third core", "PAPB--", 1, 0, 'C', true, 2, false, true, 1, {0}},
        {"surfing on takes the free core", ".APBPC", 2, 1, 'D', true, 0, false, false, 2, {1}},
        {"nothing kept: the old channel goes",
         ".APB--",
         1,
         -1,
         'C',
         false,
         0,
         false,
         false,
         -1,
         {1}},
        {"a channel still opening is not kept", "PAoB--", 1, 0, 'C', true, 2, false, true, 0, {1}},
        {"a kept channel that dropped is opened anew",
         "oAPB--",
         1,
         0,
         'A',
         true,
         2,
         false,
         true,
         1,
         {0}},
        {"every core busy: the kept one takes the new channel",
         "PAPBPC",
         2,
         1,
         'D',
         true,
         1,
         false,
         false,
         2,
         {}},
        {"the player holds nothing: it opens where it is",
         "PA.B--",
         1,
         0,
         'C',
         true,
         1,
         false,
         false,
         0,
         {}},
        {"the same channel again reloads where it plays, nothing kept",
         "PA.B--",
         0,
         -1,
         'A',
         true,
         0,
         false,
         false,
         -1,
         {}},
        {"the same channel while it opens reloads where it opens",
         "oA----",
         0,
         -1,
         'A',
         true,
         0,
         false,
         false,
         -1,
         {}},
        {"the same channel again leaves the kept one kept",
         "PAPB--",
         1,
         0,
         'B',
         true,
         1,
         false,
         false,
         0,
         {}},
    };
    for (const auto& c : cases) {
        const ChannelSwitch plan = planChannelSwitch(coresFrom(c.cores), c.current, c.kept,
                                                     QString(QLatin1Char(c.asked)), c.keeping);
        EXPECT_EQ(plan.next, c.next) << c.why;
        EXPECT_EQ(plan.takeBack, c.takeBack) << c.why;
        EXPECT_EQ(plan.make, c.make) << c.why;
        EXPECT_EQ(plan.kept, c.kept_after) << c.why;
        EXPECT_EQ(plan.stop, c.stop) << c.why;
    }
}

TEST(EngineRotation, TheKeepingTimeIsASettingFromZeroToSixty) {
    const struct {
        const char* value;  // nullptr: not set
        // Both ends count as valid, and a number outside them falls back to 10 instead of the
        // nearest end: "61" gives 10, not 60.
        int seconds;
    } cases[] = {{nullptr, 10}, {"0", 0},   {"3", 3},    {"60", 60},
                 {"61", 10},    {"-1", 10}, {"ten", 10}, {"", 10}};
    // The variable changes within one process, so the setting must be read at each call; a value
    // cached in the first row would fail the second.
    for (const auto& c : cases) {
        if (c.value)
            qputenv("QUORVANE_KEEP_CHANNEL_SECONDS", c.value);
        else
            qunsetenv("QUORVANE_KEEP_CHANNEL_SECONDS");
        EXPECT_EQ(keptChannelSeconds(), c.seconds) << (c.value ? c.value : "(not set)");
    }
    // The environment belongs to the whole process, so the last row's value would otherwise reach
    // tests that run later.
    qunsetenv("QUORVANE_KEEP_CHANNEL_SECONDS");
}

}  // namespace
