/*
 * Fixes the texts a recording produces: its file name, its extension, the running time shown and
 * the notices. The rules turn plain inputs into a string, so the tests need no disk, clock or
 * player. The start time is passed in as well, which lets whole file names be compared.
 */
#include "platform/media/recording/recording_rules.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

struct NameCase {
    QString channel;
    QString file;
};

class FileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNames, ChannelMadeSafeWithTheStartTime) {
    // One-digit values show the padding: 9:03:07 becomes 09-03-07, with hyphens because a colon is
    // not allowed in file names everywhere.
    const QDateTime start(QDate(2027, 1, 5), QTime(9, 3, 7));
    EXPECT_EQ(recordingFileName(GetParam().channel, start, QStringLiteral("ts")).toStdString(),
              GetParam().file.toStdString());
}

// Separators, reserved and control characters and the direction override become one underscore
// apiece; then dots and spaces go from both ends, so ../../etc/passwd ends as _.._etc_passwd. An
// empty result becomes an underscore, Windows device names get one appended in either case, and
// 150 characters are cut to 100.
INSTANTIATE_TEST_SUITE_P(
    Channels, FileNames,
    ::testing::Values(
        NameCase{QStringLiteral("直播信号台(TS)"),
                 QStringLiteral("直播信号台(TS) 2027-01-05 09-03-07.ts")},
        NameCase{QStringLiteral("CCTV-1 综合"),
                 QStringLiteral("CCTV-1 综合 2027-01-05 09-03-07.ts")},
        NameCase{QStringLiteral("新闻/财经: 直播?"),
                 QStringLiteral("新闻_财经_ 直播_ 2027-01-05 09-03-07.ts")},
        NameCase{QStringLiteral("a\\b*c\"d<e>f|g"),
                 QStringLiteral("a_b_c_d_e_f_g 2027-01-05 09-03-07.ts")},
        NameCase{QStringLiteral("tab\there\nline"),
                 QStringLiteral("tab_here_line 2027-01-05 09-03-07.ts")},
        NameCase{QStringLiteral("../../etc/passwd"),
                 QStringLiteral("_.._etc_passwd 2027-01-05 09-03-07.ts")},
        NameCase{QStringLiteral("  .hidden. "), QStringLiteral("hidden 2027-01-05 09-03-07.ts")},
        NameCase{QStringLiteral(""), QStringLiteral("_ 2027-01-05 09-03-07.ts")},
        NameCase{QStringLiteral("..."), QStringLiteral("_ 2027-01-05 09-03-07.ts")},
        NameCase{QStringLiteral("nul"), QStringLiteral("nul_ 2027-01-05 09-03-07.ts")},
        NameCase{QStringLiteral("COM3"), QStringLiteral("COM3_ 2027-01-05 09-03-07.ts")},
        NameCase{QStringLiteral("频道\u202e反向"),
                 QStringLiteral("频道_反向 2027-01-05 09-03-07.ts")},
        NameCase{QString(150, QChar(u'台')),
                 QString(100, QChar(u'台')) + QStringLiteral(" 2027-01-05 09-03-07.ts")}));

// Case does not count, and an empty or unlisted format falls back to mkv.
TEST(RecordingExtension, TsForTsAndHlsOtherwiseMatroska) {
    const struct {
        const char* format;
        const char* extension;
    } cases[] = {{"mpegts", "ts"}, {"hls", "ts"}, {"MPEGTS", "ts"},        {"flv", "mkv"},
                 {"rtsp", "mkv"},  {"", "mkv"},   {"matroska,webm", "mkv"}};
    for (const auto& c : cases)
        EXPECT_EQ(recordingExtension(QString::fromLatin1(c.format)).toStdString(), c.extension)
            << c.format;
}

// Negative times show as zero, and hours have at least two digits: 36059 s is 10:00:59.
TEST(RecordingReadout, HoursMinutesSeconds) {
    const struct {
        qint64 seconds;
        const char* text;
    } cases[] = {{0, "● 录制 00:00:00"},
                 {83, "● 录制 00:01:23"},
                 {3600, "● 录制 01:00:00"},
                 {36000 + 59, "● 录制 10:00:59"},
                 {-5, "● 录制 00:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(recordingReadout(c.seconds).toStdString(), c.text) << c.seconds;
}

TEST(RecordingNotices, SayWhereTheFileWent) {
    EXPECT_EQ(savedNotice(QStringLiteral("/home/a/视频/Quorvane/x.ts")).toStdString(),
              "已保存：/home/a/视频/Quorvane/x.ts");
    // The full-disk notice must end with the path too, since the file is kept.
    EXPECT_TRUE(
        diskFullNotice(QStringLiteral("/m/x.ts")).endsWith(QStringLiteral("已保存：/m/x.ts")));
    EXPECT_TRUE(folderUnwritableNotice(QStringLiteral("/ro/Quorvane"))
                    .contains(QStringLiteral("/ro/Quorvane")));
}

}  // namespace
