/*
 * Feeds hand-made playback samples to the rule that spots a picture standing still although data
 * is at hand, then checks the rule that limits how often a stream may be reopened. Every watch
 * runs in time order through one fresh Standstill, since its answer depends on the samples before,
 * and the test notes where it is first told and how often. The Reopenings test walks a single
 * object through a fixed story, so its calls cannot be reordered.
 */
#include "platform/media/state/programme_change.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

using programme_change::Reopenings;
using programme_change::Sample;
using programme_change::Standstill;

struct Watch {
    const char* name;
    std::vector<Sample> samples;  // taken 250 ms apart
    int seenAt;                   // the sample at which a standstill is told, -1: never
};

// Position and data read, every 250 ms.
std::vector<Sample> samples(std::initializer_list<std::pair<double, double>> values) {
    std::vector<Sample> out;
    qint64 at = 0;
    for (const auto& [position, cacheEnd] : values) {
        out.push_back({at, position, cacheEnd});
        at += 250;
    }
    return out;
}

// The standstill is told 1000 ms after the first sample at the stuck position. With the new table
// the position first reads 1.25 at sample 1 (250 ms), so sample 5 (1250 ms) tells it. The slow
// link stays at 1.1 for 1500 ms but never has more than 0.4 s of data ahead, so it is never told.
const Watch kWatches[] = {
    {"a channel that plays on",
     samples({{1.0, 2.0}, {1.25, 2.3}, {1.5, 2.5}, {1.75, 2.8}, {2.0, 3.0}, {2.25, 3.2}}), -1},
    {"a new table: the picture stops while data keeps coming",
     samples({{1.0, 2.0},
              {1.25, 2.25},
              {1.25, 2.5},
              {1.25, 2.75},
              {1.25, 3.0},
              {1.25, 3.25},
              {1.25, 3.5}}),
     5},
    {"a slow link: the picture stops with nothing read",
     samples({{1.0, 1.1},
              {1.1, 1.1},
              {1.1, 1.1},
              {1.1, 1.15},
              {1.1, 1.2},
              {1.1, 1.3},
              {1.1, 1.4},
              {1.1, 1.5}}),
     -1},
    {"behind a discontinuity: the position starts again at zero, the data keeps its times",
     samples({{6.8, 7.45},
              {7.0, 7.45},
              {0.0, 7.45},
              {0.0, 7.45},
              {0.0, 7.45},
              {0.0, 7.45},
              {0.0, 7.45}}),
     6},
    {"told once per standstill",
     samples({{1.0, 2.0},
              {1.0, 2.3},
              {1.0, 2.6},
              {1.0, 2.9},
              {1.0, 3.2},
              {1.0, 3.5},
              {1.0, 3.8},
              {1.0, 4.1}}),
     4},
    {"no picture time yet", samples({{-1, 2.0}, {-1, 2.5}, {-1, 3.0}, {-1, 3.5}, {-1, 4.0}}), -1},
};

class StandstillCase : public ::testing::TestWithParam<Watch> {};

TEST_P(StandstillCase, IsToldWhereItIs) {
    Standstill standstill;
    int seenAt = -1;
    int times = 0;
    const std::vector<Sample>& all = GetParam().samples;
    for (size_t i = 0; i < all.size(); ++i) {
        if (!standstill.seen(all[i])) continue;
        if (seenAt < 0) seenAt = int(i);
        ++times;
    }
    EXPECT_EQ(seenAt, GetParam().seenAt);
    // Not exactly one, because the rows with -1 must end with none.
    EXPECT_LE(times, 1);
}

INSTANTIATE_TEST_SUITE_P(Streams, StandstillCase, ::testing::ValuesIn(kWatches),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             // gtest takes only letters, digits and underscores here, so names
                             // that differ just in blanks or punctuation would clash.
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

TEST(Reopenings, AreSpacedAndStopAfterARowThatDidNotHelp) {
    Reopenings r;
    EXPECT_TRUE(r.allowed(0));
    r.reopened(0);
    EXPECT_FALSE(r.allowed(Reopenings::kReopenSpacingMs - 1));
    // The limit is inclusive: one millisecond less is refused, the exact spacing is enough.
    EXPECT_TRUE(r.allowed(Reopenings::kReopenSpacingMs));
    r.reopened(Reopenings::kReopenSpacingMs);
    r.reopened(2 * Reopenings::kReopenSpacingMs);
    // Three in a row, each met by another standstill soon after: no more.
    EXPECT_FALSE(r.allowed(10 * Reopenings::kReopenSpacingMs));
    // A minute of steady playing since the last standstill ends the row.
    r.playedSteadily(2 * Reopenings::kReopenSpacingMs,
                     2 * Reopenings::kReopenSpacingMs + Reopenings::kSteadyMs);
    EXPECT_TRUE(r.allowed(10 * Reopenings::kReopenSpacingMs));
    // After a reset even time 0 is allowed, although the last reopening was noted at twice the
    // spacing.
    r.reset();
    EXPECT_TRUE(r.allowed(0));
}

}  // namespace
