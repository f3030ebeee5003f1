#include "platform/media/recording/ts_join.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "fixtures/file_bytes.h"
#include "fixtures/numbered_loop.h"

namespace {

// Ten seconds of picture and sound, a key frame a second, made once.
QString tenSeconds(const QTemporaryDir& dir) {
    const QString path = dir.filePath("ten.ts");
    if (!QFile::exists(path)) {
        EXPECT_TRUE(makeTestClip(path, 10));
    }
    return path;
}

struct JoinCase {
    const char* name;
    QStringList first;   // ffmpeg's options cutting the first part from the ten seconds,
    QStringList second;  // before and after "|" (its input)
};

class TsJoin : public ::testing::TestWithParam<JoinCase> {
protected:
    static QTemporaryDir dir;
    QString part(const QString& name, const QStringList& cut) {
        const QString path = dir.filePath(name);
        QStringList arguments{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
        arguments << cut.mid(0, cut.indexOf("|")) << "-i" << tenSeconds(dir)
                  << cut.mid(cut.indexOf("|") + 1) << "-c"
                  << "copy"
                  << "-muxdelay"
                  << "0"
                  << "-f"
                  << "mpegts" << path;
        EXPECT_EQ(runTool("ffmpeg", arguments).toStdString(), "");
        return path;
    }
};
QTemporaryDir TsJoin::dir;

TEST_P(TsJoin, PlaysOnAtTheJoin) {
    const JoinCase& c = GetParam();
    const QString first = part(QStringLiteral("%1-1.ts").arg(c.name), c.first);
    const QString second = part(QStringLiteral("%1-2.ts").arg(c.name), c.second);
    constexpr double kFrame = 1.0 / 25;
    const double both = videoSeconds(first) + videoSeconds(second);
    ASSERT_TRUE(appendTsRunningOn(first, second));
    // Timestamps that run backwards are what ffmpeg's muxer complains of; the length, of a
    // time line that jumps.
    EXPECT_EQ(decodingComplaints(first).toStdString(), "");
    EXPECT_NEAR(videoSeconds(first), both, 2 * kFrame);
    EXPECT_NEAR(fileSeconds(first), both, 0.2);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, TsJoin,
    ::testing::Values(
        // The second part begins inside the first (as a core that read ahead leaves it).
        JoinCase{"Overlapping", {"|", "-t", "7", "-copyts"}, {"-ss", "4", "|", "-copyts"}},
        // A gap of 1.4 s between them.
        JoinCase{"WithAGap", {"|", "-t", "5", "-copyts"}, {"-ss", "5", "|", "-copyts"}},
        // A clock far from the first part's.
        JoinCase{"ClockFarOff", {"|", "-t", "5"}, {"-ss", "5", "|", "-output_ts_offset", "300"}},
        // A clock that runs round during the second part.
        JoinCase{"ClockRunningRound",
                 {"|", "-t", "5", "-output_ts_offset", "40000"},
                 {"-ss", "5", "|", "-output_ts_offset", "95440"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TsJoinRefuses, WhatIsNotMpegTsAndLeavesTheFileAsItWas) {
    QTemporaryDir dir;
    const QString ts = tenSeconds(dir);
    const QString text = dir.filePath("notes.txt");
    writeBytes(text, QByteArray(188 * 20, 'x'));
    const QByteArray before = readBytes(ts);
    EXPECT_FALSE(appendTsRunningOn(ts, text));
    EXPECT_EQ(readBytes(ts), before);
    EXPECT_FALSE(appendTsRunningOn(text, ts));
}

}  // namespace
