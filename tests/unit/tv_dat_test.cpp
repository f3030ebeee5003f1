#include "subscriptions/tv_dat.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

namespace {

QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct ReadCase {
    const char* name;
    QByteArray content;
    int upper;
    bool everyChannel;
    std::vector<int> indices;
};

class ReadSelectionTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadSelectionTest, ReadsTheSelection) {
    const ReadCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath("tv.dat");
    writeBytes(path, c.content);
    const ChannelSelection s = readChannelSelection(path, c.upper);
    EXPECT_EQ(s.everyChannel, c.everyChannel);
    EXPECT_EQ(s.indices, c.indices);
}

INSTANTIATE_TEST_SUITE_P(
    TvDat, ReadSelectionTest,
    ::testing::Values(
        ReadCase{"Default", " 0 \r\n", 5, true, {}},
        ReadCase{"ZeroIgnoresTheRest", " 0 \r\n 3 \r\n 4 \r\n", 5, true, {}},
        ReadCase{"PositiveModeIsEveryChannel", " 7 \r\n 3 \r\n", 5, true, {}},
        ReadCase{"EmptyFile", "", 5, true, {}},
        ReadCase{"GarbageMode", "abc\r\n 2 \r\n", 5, true, {}},
        ReadCase{"ChosenSetAlone", "-1 \r\n", 5, false, {}},
        ReadCase{"ChosenSetInFileOrder", "-1 \r\n 4 \r\n 2 \r\n 3 \r\n", 5, false, {4, 2, 3}},
        ReadCase{"DuplicatesKept", "-1 \r\n 2 \r\n 2 \r\n", 5, false, {2, 2}},
        ReadCase{"ZeroNegativeAndAboveUSkipped",
                 "-1 \r\n 0 \r\n-3 \r\n 6 \r\n 5 \r\n 1 \r\n",
                 5,
                 false,
                 {5, 1}},
        ReadCase{"BadLinesSkippedOneByOne",
                 "-1 \r\n x \r\n 2 \r\n\r\n1.5\r\n 2 3 \r\n 3 \r\n",
                 5,
                 false,
                 {2, 3}},
        ReadCase{"UnixAndOldMacLineEnds", "-1\n2\r3\n", 5, false, {2, 3}},
        ReadCase{"BlanksAndTabsAroundValues", "  -1\t\r\n\t 4   \r\n", 5, false, {4}},
        ReadCase{"NoTrailingLineEnd", "-1 \r\n 4", 5, false, {4}},
        ReadCase{"AbsentCatalogueBoundZero", "-1 \r\n 1 \r\n", 0, false, {}},
        // High indices of large catalogues read back (beyond 16 bits).
        ReadCase{"LargeIndex", "-1 \r\n 99999 \r\n", 100000, false, {99999}},
        ReadCase{"OverflowingValueSkipped", "-1 \r\n 99999999999 \r\n 2 \r\n", 100000, false, {2}},
        ReadCase{"OverflowingModeIsEveryChannel", "-99999999999 \r\n 2 \r\n", 5, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TvDat, MissingFileOrFolderOfThatNameMeansEveryChannel) {
    QTemporaryDir dir;
    ChannelSelection missing = readChannelSelection(dir.filePath("tv.dat"), 5);
    EXPECT_TRUE(missing.everyChannel);
    ASSERT_TRUE(QDir(dir.path()).mkdir("tv.dat"));
    EXPECT_TRUE(readChannelSelection(dir.filePath("tv.dat"), 5).everyChannel);
}

TEST(TvDat, WritersProduceTheExactBytes) {
    struct {
        std::vector<int> indices;
        QByteArray bytes;
    } cases[] = {
        {{}, "-1 \r\n"},
        {{12}, "-1 \r\n 12 \r\n"},
        {{3, 1, 3}, "-1 \r\n 3 \r\n 1 \r\n 3 \r\n"},
        {{0, 40000}, "-1 \r\n 0 \r\n 40000 \r\n"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("tv.dat");
    ASSERT_TRUE(writeEveryChannel(path).ok);
    EXPECT_EQ(readBytes(path), QByteArray(" 0 \r\n"));
    for (const auto& c : cases) {
        ASSERT_TRUE(writeChosenSet(path, c.indices).ok);
        EXPECT_EQ(readBytes(path), c.bytes);
    }
    EXPECT_EQ(formatSubscriptionValue(-32768), QByteArray("-32768 \r\n"));
    EXPECT_EQ(formatSubscriptionValue(32767), QByteArray(" 32767 \r\n"));
    // Only the file itself is left behind, no temporary files.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tv.dat"});
}

TEST(TvDat, ChosenSetRoundTrips) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tv.dat");
    const std::vector<int> chosen{7, 2, 9, 2};
    ASSERT_TRUE(writeChosenSet(path, chosen).ok);
    const ChannelSelection s = readChannelSelection(path, 9);
    EXPECT_FALSE(s.everyChannel);
    EXPECT_EQ(s.indices, chosen);
}

TEST(TvDat, FailedRenameLeavesTheOldFileAndReportsWhy) {
    // A folder in the file's place cannot be replaced by a file.
    QTemporaryDir dir;
    const QString path = dir.filePath("tv.dat");
    ASSERT_TRUE(QDir(dir.path()).mkpath("tv.dat/keep"));
    const WriteResult r = writeEveryChannel(path);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.errorNumber, 0);
    EXPECT_FALSE(r.description.isEmpty());
    EXPECT_TRUE(QDir(path + "/keep").exists());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

TEST(TvDat, MissingFolderIsReported) {
    QTemporaryDir dir;
    const WriteResult r = writeChosenSet(dir.filePath("gone/tv.dat"), {1});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorNumber, ENOENT);
}

TEST(TvDat, FullDiskMidWriteLeavesTheOldFileWhole) {
    // A file size limit makes write() fail part-way, as a full disk does,
    // and works for root too.
    QTemporaryDir dir;
    const QString path = dir.filePath("tv.dat");
    ASSERT_TRUE(writeChosenSet(path, {4, 5}).ok);
    const QByteArray before = readBytes(path);

    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &old);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    tiny.rlim_cur = 8;
    setrlimit(RLIMIT_FSIZE, &tiny);
    const WriteResult r = writeChosenSet(path, {1, 2, 3});
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &old, nullptr);

    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorNumber, EFBIG);
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tv.dat"});
}

}  // namespace
