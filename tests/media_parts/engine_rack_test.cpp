/*
 * Checks how a rack of at most kEngineSlots cores goes from one channel to the next: which core
 * becomes current, which one is kept playing, how many engines are made and what each core is
 * told. Each case replays a short history through step(), then makes one switchTo() call and
 * compares the outcome with its table row. A switch may put off stopping a core until
 * stopWhatWasPutOff(), so the test looks at the cores both before and after that call. The engines
 * are scripted and record the calls made to them as text.
 */
#include "platform/media/rack/engine_rack.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <array>
#include <vector>

#include "scripted_engine.h"

namespace {

// A rack of scripted engines, driven as the player drives it.
struct RackUnderTest {
    explicit RackUnderTest(int keepSeconds) : rack(engines.factory(), keepSeconds) {}

    // The cast holds because the rack gets its engines only from engines.factory(). A slot without
    // a session gives a null pointer, which the test uses to tell cores that were never made.
    ScriptedEngine* engine(int index) {
        return static_cast<ScriptedEngine*>(rack.at(index).session.get());
    }

    // Goes through a whole channel change: haveEngine() has to succeed before switchTo(), and
    // switchTo() before current() names the core to load. With `shows` false the engine accepts
    // the address but does not play yet.
    EngineRack::Switch open(const QString& address, bool shows) {
        if (!rack.haveEngine()) return {};
        const EngineRack::Switch change = rack.switchTo(address);
        // A channel taken back is still loaded in its core, so loading it again would restart it.
        if (!change.takeBack) {
            const int core = rack.current();
            rack.load(core, address, address, false, {});
            engine(core)->accept();
            if (shows) engine(core)->plays();
        }
        return change;
    }

    // One step of a case's history: "A" opens channel A, which plays; "A?"
    // opens it, still connecting; "+N" loads another stream into core N, as a
    // step between bit rates does; "!" ends the stops put off; "-" stops the
    // channel playing; "xN": core N's window went.
    void step(const QString& what) {
        // The marks are tested before the channel names, so a channel may not begin with "+" or a
        // small "x". A name is one letter: "A?" opens "A" with `shows` false, as left(1) drops the
        // question mark.
        if (what == QLatin1String("!")) {
            rack.stopWhatWasPutOff();
        } else if (what == QLatin1String("-")) {
            rack.stop(rack.current());
        } else if (what.startsWith(QLatin1Char('+'))) {
            // "+0" gives core 0. The stream "X" is none of the channels the cases open, and it is
            // accepted but never plays, which leaves the core busy without changing the current
            // one.
            const int core = what.mid(1).toInt();
            rack.load(core, QStringLiteral("X"), QStringLiteral("X"), false, {});
            engine(core)->accept();
        } else if (what.startsWith(QLatin1Char('x'))) {
            rack.endCore(what.mid(1).toInt());
        } else {
            open(what.left(1), !what.endsWith(QLatin1Char('?')));
        }
    }

    // Must stay declared before `rack`: members are built in this order and the rack's constructor
    // takes the factory from it. The rack is also destroyed first, while the engines' script still
    // exists.
    ScriptedEngines engines;
    EngineRack rack;
};

struct RotationCase {
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    // With 0 the channel left is let go of at once instead of being kept. No case waits for the
    // time to run out.
    int keepSeconds;
    std::vector<const char*> before;
    const char* next;
    bool nextFailsToStart;
    // True in just the cases where the current core's number changes; opening over the channel
    // playing leaves it false.
    bool moved;
    bool takeBack;
    int current;
    // Core of the channel left that plays on hidden, or -1 for none.
    int kept;
    // Counts engines asked of the factory, including one that fails to start: that case expects 2
    // although only core 0 holds a session.
    int made;
    // What each core was told by the switch itself (nullptr: no such core).
    std::array<const char*, kEngineSlots> told;
};

class RackRotation : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RackRotation, SwitchIsCarriedOutOnTheCores) {
    const RotationCase& c = GetParam();
    RackUnderTest t(c.keepSeconds);
    for (const char* what : c.before) t.step(QString::fromLatin1(what));
    // Remembers how long each record is, so that only calls made by the switch are compared. A
    // core made by the switch itself keeps the zero, and its record counts from the start.
    std::array<qsizetype, kEngineSlots> callsBefore{};
    for (int i = 0; i < kEngineSlots; ++i)
        if (t.engine(i)) callsBefore[i] = t.engine(i)->calls.size();
    // Set only now, so that the engines of the history start normally and just one made for the
    // next channel fails.
    t.engines.failing = c.nextFailsToStart;

    ASSERT_TRUE(t.rack.haveEngine());
    // Called directly and not through open(), which would load the channel and add its own calls
    // to the records.
    const EngineRack::Switch change = t.rack.switchTo(QString::fromLatin1(c.next));

    EXPECT_EQ(change.moved, c.moved);
    EXPECT_EQ(change.takeBack, c.takeBack);
    EXPECT_EQ(t.rack.current(), c.current);
    EXPECT_EQ(t.rack.kept(), c.kept);
    EXPECT_EQ(t.engines.count(), c.made);
    for (int i = 0; i < kEngineSlots; ++i) {
        // No text means that the slot must still be without a session, so there are no calls to
        // read.
        if (!c.told[i]) {
            EXPECT_FALSE(t.rack.at(i).session) << "core " << i;
            continue;
        }
        ASSERT_TRUE(t.engine(i)) << "core " << i;
        const QStringList told = t.engine(i)->calls.mid(callsBefore[i]);
        // The calls are compared in order, joined by commas: "pause 1,mute 1" is a pause followed
        // by a mute.
        EXPECT_EQ(told.join(QLatin1Char(',')).toStdString(), c.told[i]) << "core " << i;
    }
    // A channel left and kept plays on, hidden and silent; one let go of is
    // paused now and stopped once the switch is over.
    if (c.kept >= 0) {
        EXPECT_TRUE(t.engine(c.kept)->muted);
    }
    t.rack.stopWhatWasPutOff();
    for (int i = 0; i < kEngineSlots; ++i) {
        // Picks the cores let go of by what they were told first. A kept core was told only "mute
        // 1" and is passed over.
        if (t.engine(i) && QString::fromLatin1(c.told[i]).startsWith(QLatin1String("pause 1"))) {
            EXPECT_EQ(t.engine(i)->calls.last(), QStringLiteral("stop")) << "core " << i;
        }
    }
}

// Cores fill in the order 0, 1, 2. After "A", "B" the first core keeps A and the second plays B;
// opening C makes core 2, keeps B in core 1 and pauses core 0. If "!" then ends that stop, D goes
// to core 0, which is free again. If "+0" has loaded a stream there instead, core 0 is busy, so D
// takes core 1 from the kept channel and C becomes the kept one. With nothing kept and cores 0 and
// 1 both busy, D can only open over C in core 2, and `moved` stays false.
INSTANTIATE_TEST_SUITE_P(
    EngineRack, RackRotation,
    ::testing::Values(RotationCase{"FirstChannelOpensInTheFirstCore",
                                   10,
                                   {},
                                   "A",
                                   false,
                                   false,
                                   false,
                                   0,
                                   -1,
                                   1,
                                   {"", nullptr, nullptr}},
                      RotationCase{"SameChannelAgainOpensWhereItPlays",
                                   10,
                                   {"A"},
                                   "A",
                                   false,
                                   false,
                                   false,
                                   0,
                                   -1,
                                   1,
                                   {"", nullptr, nullptr}},
                      RotationCase{"NothingHeldOpensInTheCurrentCore",
                                   10,
                                   {"A", "-"},
                                   "B",
                                   false,
                                   false,
                                   false,
                                   0,
                                   -1,
                                   1,
                                   {"", nullptr, nullptr}},
                      RotationCase{"ChannelLeftIsKeptWhileTheNextOpensInANewCore",
                                   10,
                                   {"A"},
                                   "B",
                                   false,
                                   true,
                                   false,
                                   1,
                                   0,
                                   2,
                                   {"mute 1", "", nullptr}},
                      RotationCase{"BackToTheChannelJustLeftTakesItBack",
                                   10,
                                   {"A", "B"},
                                   "A",
                                   false,
                                   true,
                                   true,
                                   0,
                                   1,
                                   2,
                                   {"", "mute 1", nullptr}},
                      RotationCase{"AThirdChannelOpensInTheLastCoreAndTheOldKeptOneGoes",
                                   10,
                                   {"A", "B"},
                                   "C",
                                   false,
                                   true,
                                   false,
                                   2,
                                   1,
                                   3,
                                   {"pause 1,mute 1", "mute 1", ""}},
                      RotationCase{"AFreeCoreIsTakenBeforeAnotherIsMade",
                                   10,
                                   {"A", "B", "C", "!"},
                                   "D",
                                   false,
                                   true,
                                   false,
                                   0,
                                   2,
                                   3,
                                   {"", "pause 1,mute 1", "mute 1"}},
                      RotationCase{"WithEveryCoreBusyTheKeptOneTakesTheChannel",
                                   10,
                                   {"A", "B", "C", "+0"},
                                   "D",
                                   false,
                                   true,
                                   false,
                                   1,
                                   2,
                                   3,
                                   {"", "", "mute 1"}},
                      RotationCase{"WithNoCoreToSpareTheChannelOpensOverTheOnePlaying",
                                   0,
                                   {"A", "B", "+0", "C", "+1"},
                                   "D",
                                   false,
                                   false,
                                   false,
                                   2,
                                   -1,
                                   3,
                                   {"", "", ""}},
                      RotationCase{"NotKeepingLetsGoOfTheChannelLeft",
                                   0,
                                   {"A"},
                                   "B",
                                   false,
                                   true,
                                   false,
                                   1,
                                   -1,
                                   2,
                                   {"pause 1,mute 1", "", nullptr}},
                      RotationCase{"AChannelNotYetShowingIsLetGoOfNotKept",
                                   10,
                                   {"A?"},
                                   "B",
                                   false,
                                   true,
                                   false,
                                   1,
                                   -1,
                                   2,
                                   {"pause 1,mute 1", "", nullptr}},
                      RotationCase{"ACoreWhoseWindowWentTakesNoChannel",
                                   10,
                                   {"A", "B", "x0"},
                                   "C",
                                   false,
                                   true,
                                   false,
                                   2,
                                   1,
                                   3,
                                   {"", "mute 1", ""}},
                      RotationCase{"AnEngineThatCannotStartLeavesTheChannelToTheOnePlaying",
                                   10,
                                   {"A"},
                                   "B",
                                   true,
                                   false,
                                   false,
                                   0,
                                   -1,
                                   2,
                                   {"stop", nullptr, nullptr}}),
    [](const ::testing::TestParamInfo<RotationCase>& info) { return info.param.name; });

}  // namespace
