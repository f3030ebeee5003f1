/*
 * Checks the rules for stepping through channels, typing a channel number and keeping the volume
 * in a file. The zapping tests need no files: they compare tables of inputs with results, or type
 * into a NumberEntry digit by digit. The volume tests use real files in temporary folders, written
 * by hand to show how damaged text is read, or through saveVolumeSetting to show that a load gives
 * back what was saved.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "player/rules/channel_zapping.h"
#include "player/rules/volume_memory.h"

namespace {

using channel_zapping::NumberEntry;
using channel_zapping::steppedIndex;

struct StepCase {
    int current, count, step, expected;
};

TEST(ChannelZapping, StepsWrapAtBothEnds) {
    // With nothing selected, the direction picks the end to start from: plain wrapping of -1 by -1
    // in 4 would give 2, but the last entry, 3, is wanted. An empty list has no index to give, so
    // the answer is -1.
    const StepCase cases[] = {
        {0, 4, 1, 1},   {3, 4, 1, 0},    {0, 4, -1, 3}, {2, 4, -1, 1},  // wrap both ways
        {-1, 4, 1, 0},  {-1, 4, -1, 3},                                 // nothing selected yet
        {0, 1, 1, 0},   {0, 1, -1, 0},                                  // one entry
        {-1, 0, 1, -1}, {-1, 0, -1, -1},                                // empty list
        {7, 4, 1, 0},                                                   // stale index
    };
    for (const StepCase& c : cases) {
        EXPECT_EQ(steppedIndex(c.current, c.count, c.step), c.expected)
            << c.current << " by " << c.step << " of " << c.count;
    }
}

TEST(ChannelZapping, NumberEntryTakesDigitsOnly) {
    NumberEntry entry;
    EXPECT_FALSE(entry.append(QLatin1Char('x')));
    EXPECT_TRUE(entry.isEmpty());
    EXPECT_TRUE(entry.append(QLatin1Char('0')));
    EXPECT_TRUE(entry.append(QLatin1Char('1')));
    EXPECT_TRUE(entry.append(QLatin1Char('2')));
    // The leading zero stays in the typed text and drops out only when the number is taken.
    EXPECT_EQ(entry.digits(), QStringLiteral("012"));
    EXPECT_EQ(entry.take(), 12);
    EXPECT_TRUE(entry.isEmpty()) << "taking the number starts the next one";
    EXPECT_EQ(entry.take(), 0);
}

TEST(ChannelZapping, NumberEntryNeverOverflows) {
    NumberEntry entry;
    // The first six nines fill the entry; the other fourteen must leave it unchanged.
    for (int i = 0; i < 20; ++i) entry.append(QLatin1Char('9'));
    EXPECT_EQ(entry.digits().size(), NumberEntry::kMaxDigits);
    EXPECT_EQ(entry.take(), 999999);
}

struct CompleteCase {
    const char* typed;
    int count;
    bool complete;
};

TEST(ChannelZapping, NumberOpensAtOnceWhenNoLongerNumberCanFollow) {
    // An entry is complete when no further digit can lead to a number within count. After 3 the
    // lowest such number is 30, so 29 channels complete it and 30 do not. After 0, a single
    // channel still leaves 01 to type.
    const CompleteCase cases[] = {
        {"1", 9, true},    {"9", 9, true},    {"1", 10, false},   {"1", 1, true},  // one digit
        {"3", 29, true},   {"3", 30, false},  {"2", 25, false},                    // 30-39 or not
        {"12", 12, true},  {"12", 119, true}, {"12", 120, false},                  // two digits
        {"0", 1, false},   {"0", 0, true},    {"00", 5, false},                    // leading zeros
        {"05", 49, true},  {"05", 50, false}, {"", 5, false},                      // nothing typed
        {"999999", 2000000, true},                                                 // digits full
    };
    for (const CompleteCase& c : cases) {
        NumberEntry entry;
        for (const char* d = c.typed; *d; ++d) ASSERT_TRUE(entry.append(QLatin1Char(*d)));
        EXPECT_EQ(entry.isComplete(c.count), c.complete)
            << '"' << c.typed << "\" of " << c.count << " channels";
    }
}

struct VolumeFileCase {
    const char* name;
    QByteArray contents;  // null: no file at all
    VolumeSetting expected;
};

TEST(VolumeMemory, ReadsWhatIsThereAndFallsBackValueByValue) {
    const VolumeSetting fallback{100, false};
    // Each value is judged alone: an unreadable volume takes the fallback's 100 while muted=true
    // beside it still counts. A number out of range goes to the nearest limit instead, as -3
    // becoming 0 shows.
    const VolumeFileCase cases[] = {
        {"no file", QByteArray(), fallback},
        {"both", "[player]\nvolume=35\nmuted=true\n", {35, true}},
        {"volume only", "[player]\nvolume=60\n", {60, false}},
        {"damaged volume", "[player]\nvolume=loud\nmuted=true\n", {100, true}},
        {"out of range", "[player]\nvolume=400\nmuted=nonsense\n", {100, false}},
        {"negative", "[player]\nvolume=-3\n", {0, false}},
        {"garbage", "\x01\x02\xff\xfe", fallback},
    };
    for (const VolumeFileCase& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath("player.ini");
        if (!c.contents.isNull()) {
            // The file object ends with this block, which flushes and closes it before the path is
            // loaded.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.contents);
        }
        EXPECT_EQ(loadVolumeSetting(path, fallback), c.expected) << c.name;
    }
}

TEST(VolumeMemory, WhatIsSavedReadsBackAndTheFolderIsMade) {
    QTemporaryDir dir;
    const QString path = dir.filePath("config/quorvane/player.ini");
    ASSERT_TRUE(saveVolumeSetting(path, {25, true}));
    EXPECT_EQ(loadVolumeSetting(path, {}), (VolumeSetting{25, true}));
    // The second save replaces an existing file and changes both fields, so neither old contents
    // nor the fallback could pass both checks.
    ASSERT_TRUE(saveVolumeSetting(path, {80, false}));
    EXPECT_EQ(loadVolumeSetting(path, {}), (VolumeSetting{80, false}));
}

TEST(VolumeMemory, AnUnwritableFolderIsReported) {
    QTemporaryDir dir;
    // A plain file where the folder should be: no user can create it.
    QFile blocker(dir.filePath("config"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(saveVolumeSetting(dir.filePath("config/player.ini"), {25, true}));
}

}  // namespace
