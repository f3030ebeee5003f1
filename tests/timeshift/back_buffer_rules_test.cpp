/*
 * Checks the back buffer's rules without a player: a row in a table holds a rule's inputs and the
 * expected result, and a parameterised test passes the row to that rule. The rules cover the
 * bounds read from an ini file, where a step lands, the delay and its text, where a held picture
 * is moved to, and when the disk file is too big. No state passes from one case to the next, so
 * order does not matter. Window times, positions and steps are in seconds.
 */
#include "platform/media/timeshift/back_buffer_rules.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The ini gives minutes and megabytes, the bounds hold seconds and bytes: minutes=5 and
// megabytes=256 become 300 and 256 * kMiB.
struct IniCase {
    const char* text;  // player.ini's content; nullptr: no file at all
    double seconds;
    qint64 bytes;
    bool enabled = true;
};

class BoundsFromIni : public ::testing::TestWithParam<IniCase> {};

TEST_P(BoundsFromIni, TakesWhatIsUsableAndHoldsIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("player.ini");
    // With nullptr the path names a file that does not exist, which must give the defaults rather
    // than an error.
    if (GetParam().text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The end of this block destroys the QFile and so flushes it; the loader below reads the
        // path only after that.
        file.write(GetParam().text);
    }
    const BackBufferBounds bounds = loadBackBufferBounds(path);
    EXPECT_DOUBLE_EQ(bounds.seconds, GetParam().seconds);
    EXPECT_EQ(bounds.bytes, GetParam().bytes);
    EXPECT_EQ(bounds.enabled, GetParam().enabled);
}

// A 64-bit type, because 65536 * kMiB does not fit in an int.
constexpr qint64 kMiB = 1024 * 1024;

// Missing or non-numeric values, nan and inf included, give 1800 s and 1024 MiB. Numbers out of
// range are held to 60..14400 s and 16..65536 MiB. For the switch, case and a leading space do not
// count, and an unknown word leaves it on.
INSTANTIATE_TEST_SUITE_P(
    Ini, BoundsFromIni,
    ::testing::Values(IniCase{nullptr, 1800, 1024 * kMiB},
                      IniCase{"[player]\nvolume=40\n", 1800, 1024 * kMiB},
                      IniCase{"[timeshift]\nminutes=5\nmegabytes=256\n", 300, 256 * kMiB},
                      IniCase{"[timeshift]\nminutes=2.5\n", 150, 1024 * kMiB},
                      IniCase{"[timeshift]\nminutes=0\nmegabytes=1\n", 60, 16 * kMiB},
                      IniCase{"[timeshift]\nminutes=-3\nmegabytes=-100\n", 60, 16 * kMiB},
                      IniCase{"[timeshift]\nminutes=100000\nmegabytes=10000000\n", 240 * 60,
                              65536 * kMiB},
                      IniCase{"[timeshift]\nminutes=half\nmegabytes=\n", 1800, 1024 * kMiB},
                      IniCase{"[timeshift]\nminutes=nan\nmegabytes=inf\n", 1800, 1024 * kMiB},
                      IniCase{"[timeshift]\nenabled=false\n", 1800, 1024 * kMiB, false},
                      IniCase{"[timeshift]\nenabled= Off\nminutes=5\n", 300, 1024 * kMiB, false},
                      IniCase{"[timeshift]\nenabled=true\n", 1800, 1024 * kMiB, true},
                      IniCase{"[timeshift]\nenabled=maybe\n", 1800, 1024 * kMiB, true}));

struct StepCase {
    BufferWindow window;
    double position;
    double step;
    double landed;
};

class Steps : public ::testing::TestWithParam<StepCase> {};

TEST_P(Steps, NeverPastEitherEnd) {
    const StepCase& c = GetParam();
    EXPECT_DOUBLE_EQ(steppedPosition(c.window, c.position, c.step), c.landed);
}

// The target is position + step, held between the window's two ends: 50 - 60 = -10 lands on 20
// when the window starts at 20. With both ends at 50 there is nowhere to go.
INSTANTIATE_TEST_SUITE_P(
    Window, Steps,
    ::testing::Values(StepCase{{0, 100}, 100, -10, 90}, StepCase{{0, 100}, 100, -60, 40},
                      StepCase{{0, 100}, 5, -10, 0}, StepCase{{0, 100}, 95, 10, 100},
                      StepCase{{0, 100}, 40, 60, 100}, StepCase{{20, 100}, 50, -60, 20},
                      StepCase{{20, 100}, 10, 10, 20},  // dropped from under the picture
                      StepCase{{0, 100}, 100, 10, 100},
                      StepCase{{50, 50}, 50, -10, 50}));  // nothing held yet

struct DelayCase {
    BufferWindow window;
    double position;
    int delay;
    const char* readout;
};

class Delays : public ::testing::TestWithParam<DelayCase> {};

TEST_P(Delays, ReadoutSaysHowFarBehindLive) {
    const DelayCase& c = GetParam();
    EXPECT_EQ(delaySeconds(c.window, c.position), c.delay);
    EXPECT_EQ(delayReadout(delaySeconds(c.window, c.position)).toStdString(), c.readout);
}

// Fractions of a second are dropped (100 - 91.6 = 8.4 gives 8) and a position past live counts as
// 0, shown as live. Hours appear from 3600 s on: 7723 = 2 * 3600 + 8 * 60 + 43.
INSTANTIATE_TEST_SUITE_P(Window, Delays,
                         ::testing::Values(DelayCase{{0, 100}, 100, 0, "直播"},
                                           DelayCase{{0, 100}, 99.2, 0, "直播"},
                                           DelayCase{{0, 100}, 101, 0, "直播"},
                                           DelayCase{{0, 100}, 92, 8, "延时 00:08"},
                                           DelayCase{{0, 100}, 91.6, 8, "延时 00:08"},
                                           DelayCase{{0, 4000}, 3917, 83, "延时 01:23"},
                                           DelayCase{{0, 4000}, 400, 3600, "延时 1:00:00"},
                                           DelayCase{{0, 8000}, 277, 7723, "延时 2:08:43"}));

struct HeldCase {
    BufferWindow window;
    double boundSeconds;
    double position;
    double held;
};

class Held : public ::testing::TestWithParam<HeldCase> {};

TEST_P(Held, OldestPartGoesAndThePictureMovesWithIt) {
    const HeldCase& c = GetParam();
    BackBufferBounds bounds;
    bounds.seconds = c.boundSeconds;
    EXPECT_DOUBLE_EQ(heldPosition(c.window, bounds, c.position), c.held);
}

// The oldest allowed position is the later of the window's start and live minus the bound. A
// picture older than that moves to 5 s after it, but not past live: 100 - 60 = 40, so 39 goes to
// 45; 100 - 1 = 99, and 99 + 5 is cut to 100.
INSTANTIATE_TEST_SUITE_P(Window, Held,
                         ::testing::Values(HeldCase{{0, 100}, 1800, 10, 10},  // well inside
                                           HeldCase{{0, 100}, 60, 50, 50},  // just inside the bound
                                           HeldCase{{0, 100}, 60, 39, 45},  // past the time bound
                                           HeldCase{
                                               {30, 100}, 1800, 10, 35},  // the engine dropped it
                                           HeldCase{{0, 100}, 60, 100, 100},  // at live
                                           HeldCase{{0, 3}, 60, 1, 1},        // a buffer just begun
                                           HeldCase{{98, 100}, 1, 90, 100}));  // never past live

// The bound itself is still allowed: 1000 bytes pass, 1001 do not.
TEST(DiskBound, OnlyPastTheBytes) {
    BackBufferBounds bounds;
    bounds.bytes = 1000;
    EXPECT_FALSE(diskFileOverBound(0, bounds));
    EXPECT_FALSE(diskFileOverBound(1000, bounds));
    EXPECT_TRUE(diskFileOverBound(1001, bounds));
}

}  // namespace
