#include "subscriptions/tv_dat.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstring>

#include "fixtures/file_bytes.h"

namespace {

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

    // The counted reader: the same channels, each once with its number of lines.
    std::vector<IndexCount> expected;
    for (int index : c.indices) {
        auto it = std::find_if(expected.begin(), expected.end(),
                               [index](const IndexCount& e) { return e.index == index; });
        if (it == expected.end())
            expected.push_back({index, 1});
        else
            ++it->count;
    }
    for (const CountedSelection& counted :
         {readCountedSelection(path, c.upper), parseCountedSelection(c.content, c.upper)}) {
        EXPECT_EQ(counted.everyChannel, c.everyChannel);
        EXPECT_EQ(counted.counts, expected);
    }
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
        ReadCase{"OverflowingModeIsEveryChannel", "-99999999999 \r\n 2 \r\n", 5, true, {}},
        // A text editor's UTF-8 byte-order mark before the first value.
        ReadCase{"ByteOrderMarkSkipped", "\xEF\xBB\xBF-1 \r\n 2 \r\n 4 \r\n", 5, false, {2, 4}},
        ReadCase{"ByteOrderMarkAloneBeforeEveryChannel", "\xEF\xBB\xBF 0 \r\n", 5, true, {}},
        ReadCase{"ByteOrderMarkOnlyAtTheStart", "-1 \r\n\xEF\xBB\xBF 2 \r\n 3 \r\n", 5, false, {3}},
        ReadCase{"OverlongLineSkipped",
                 "-1 \r\n" + QByteArray(10000, ' ') + "2\r\n 3 \r\n",
                 5,
                 false,
                 {3}}),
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

// Files are read in pieces; a line end, a CR LF or the byte-order mark cut
// between two pieces must read as if the file were read whole.
TEST(TvDat, ReadingInPiecesMatchesReadingWhole) {
    QByteArray content("\xEF\xBB\xBF-1\r\n");
    const char* ends[] = {"\r\n", "\n", "\r"};
    for (int i = 0; content.size() < 3 * (1 << 20) + 100; ++i)
        content += " " + QByteArray::number(1 + i % 7) + (i % 11 ? " " : "x") + ends[i % 3];
    QTemporaryDir dir;
    const QString path = dir.filePath("tv.dat");
    for (qsizetype cut : {qsizetype(1 << 20) - 1, qsizetype(1 << 20), qsizetype(1 << 20) + 1}) {
        // Line ends of every kind around each piece boundary.
        QByteArray shifted = content;
        shifted.insert(cut - 3, "\r\n 5 \r");
        writeBytes(path, shifted);
        const ChannelSelection whole = parseChannelSelection(shifted, 7);
        const ChannelSelection pieces = readChannelSelection(path, 7);
        EXPECT_FALSE(whole.everyChannel);
        EXPECT_EQ(pieces.everyChannel, whole.everyChannel);
        EXPECT_EQ(pieces.indices, whole.indices) << cut;
        EXPECT_GT(whole.indices.size(), 100000u);
    }
}

// One channel listed millions of times is one entry with its count, however
// many lines the file has; the writer gives back the same bytes.
TEST(TvDat, ManyLinesOfOneChannelAreOneCountedEntry) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tv.dat");
    const qint64 lines = 3000000;
    ASSERT_TRUE(writeChosenCounts(path, {{2, lines}, {5, 1}, {2, 2}}).ok);
    EXPECT_EQ(QFileInfo(path).size(), 5 + (lines + 3) * 5);
    const CountedSelection counted = readCountedSelection(path, 5);
    EXPECT_FALSE(counted.everyChannel);
    EXPECT_EQ(counted.counts, (std::vector<IndexCount>{{2, lines + 2}, {5, 1}}));
    EXPECT_EQ(counted.total(), lines + 3);

    ASSERT_TRUE(writeChosenCounts(path, {{3, 2}, {1, 1}, {3, 1}}).ok);
    EXPECT_EQ(readBytes(path), QByteArray("-1 \r\n 3 \r\n 3 \r\n 1 \r\n 3 \r\n"));
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

struct ReplaceCase {
    const char* name;
    mode_t mode;       // of the existing file
    bool throughLink;  // tv.dat is a symbolic link to the file
    bool ok;           // the write succeeds
    int errorNumber;
};

class ReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

// Save replaces the file it finds as that file allows: a read-only file
// (even for the superuser: its owner protected it) is refused and left as it
// was; a writable one keeps its permissions; a link stays a link and its
// target gets the new content.
TEST_P(ReplaceTest, RespectsTheFileItReplaces) {
    const ReplaceCase& c = GetParam();
    QTemporaryDir dir;
    const QString target = dir.filePath(c.throughLink ? "elsewhere/tv.dat" : "tv.dat");
    const QString path = dir.filePath("tv.dat");
    ASSERT_TRUE(QDir(dir.path()).mkpath("elsewhere"));
    const QByteArray before("-1 \r\n 3 \r\n");
    writeBytes(target, before);
    if (c.throughLink) {
        ASSERT_TRUE(QFile::link(target, path));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.mode), 0);

    for (const WriteResult& r : {writeEveryChannel(path), writeChosenSet(path, {1, 2}),
                                 writeChosenCounts(path, {{4, 2}})}) {
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.errorNumber, c.errorNumber);
        if (!c.ok) {
            EXPECT_FALSE(r.description.isEmpty());
        }
    }
    EXPECT_EQ(readBytes(target), c.ok ? QByteArray("-1 \r\n 4 \r\n 4 \r\n") : before);
    EXPECT_EQ(modeOf(target) & 07777, c.mode);
    EXPECT_TRUE(S_ISREG(modeOf(target)));
    if (c.throughLink) {
        EXPECT_TRUE(S_ISLNK(modeOf(path))) << "the link stays a link";
    }
    // No temporary file is left behind in either folder.
    EXPECT_EQ(QDir(QFileInfo(target).path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList{"tv.dat"});
}

INSTANTIATE_TEST_SUITE_P(
    TvDat, ReplaceTest,
    ::testing::Values(ReplaceCase{"ReadOnlyIsRefused", 0444, false, false, EACCES},
                      ReplaceCase{"ReadOnlyLinkTargetIsRefused", 0444, true, false, EACCES},
                      ReplaceCase{"PermissionsAreKept", 0640, false, true, 0},
                      ReplaceCase{"LinkIsWrittenThrough", 0600, true, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Anything but a regular file where tv.dat goes is left exactly as it is and
// the save is refused, also behind a link: renaming over a FIFO or a device
// node would turn it into a file (as root, a link to /dev/zero would replace
// /dev/zero), and writing into one would block or go nowhere.
struct SpecialPlace {
    const char* name;
    enum Kind { Fifo, CharDevice, Folder } kind;
    bool throughLink;
    int errorNumber;
};

void PrintTo(const SpecialPlace& c, std::ostream* out) { *out << c.name; }

class SpecialPlaceTest : public ::testing::TestWithParam<SpecialPlace> {};

TEST_P(SpecialPlaceTest, IsRefusedAndLeftAsItWas) {
    const SpecialPlace& c = GetParam();
    QTemporaryDir dir;
    const QString node = dir.filePath(c.throughLink ? "elsewhere/node" : "tv.dat");
    const QString path = dir.filePath("tv.dat");
    ASSERT_TRUE(QDir(dir.path()).mkpath("elsewhere"));
    const QByteArray nativeNode = QFile::encodeName(node);
    switch (c.kind) {
        case SpecialPlace::Fifo:
            ASSERT_EQ(::mkfifo(nativeNode.constData(), 0600), 0);
            break;
        case SpecialPlace::CharDevice:
            // The numbers of /dev/null: harmless even if something wrote to it.
            if (::mknod(nativeNode.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
            break;
        case SpecialPlace::Folder:
            ASSERT_TRUE(QDir().mkpath(node + "/kept"));
            break;
    }
    if (c.throughLink) {
        ASSERT_TRUE(QFile::link(node, path));
    }
    struct stat before {};
    ASSERT_EQ(::lstat(nativeNode.constData(), &before), 0);
    const auto entriesIn = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot);
    };
    const QStringList entriesBefore = entriesIn(dir.path());
    const QStringList elsewhereBefore = entriesIn(dir.filePath("elsewhere"));

    for (const WriteResult& r : {writeEveryChannel(path), writeChosenSet(path, {1, 2}),
                                 writeChosenCounts(path, {{4, 2}})}) {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.errorNumber, c.errorNumber);
        EXPECT_EQ(r.description, QString::fromLocal8Bit(std::strerror(c.errorNumber)));
    }
    struct stat after {};
    ASSERT_EQ(::lstat(nativeNode.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same node, not a new file in its place";
    EXPECT_EQ(after.st_mode, before.st_mode);
    if (c.kind == SpecialPlace::CharDevice) {
        EXPECT_EQ(after.st_rdev, before.st_rdev);
    }
    if (c.throughLink) {
        EXPECT_TRUE(S_ISLNK(modeOf(path))) << "the link stays a link";
    }
    // Nothing was made beside it, in either folder.
    EXPECT_EQ(entriesIn(dir.path()), entriesBefore);
    EXPECT_EQ(entriesIn(dir.filePath("elsewhere")), elsewhereBefore);
}

INSTANTIATE_TEST_SUITE_P(
    TvDat, SpecialPlaceTest,
    ::testing::Values(SpecialPlace{"Fifo", SpecialPlace::Fifo, false, EPERM},
                      SpecialPlace{"LinkToAFifo", SpecialPlace::Fifo, true, EPERM},
                      SpecialPlace{"LinkToACharacterDevice", SpecialPlace::CharDevice, true, EPERM},
                      SpecialPlace{"Folder", SpecialPlace::Folder, false, EISDIR},
                      SpecialPlace{"LinkToAFolder", SpecialPlace::Folder, true, EISDIR}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TvDat, LinkToAFileNotYetThereCreatesIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tv.dat");
    ASSERT_TRUE(QFile::link(dir.filePath("real.dat"), path));
    ASSERT_TRUE(writeEveryChannel(path).ok);
    EXPECT_TRUE(S_ISLNK(modeOf(path)));
    EXPECT_EQ(readBytes(dir.filePath("real.dat")), QByteArray(" 0 \r\n"));
}

// Another user's file that this user may not write: refused, even where the
// folder would let a rename replace it. The write runs in a child process
// that has given up the superuser's rights.
TEST(TvDat, AnotherUsersFileIsRefusedForANonOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to become another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    QTemporaryDir dir;
    // A folder anyone may write, as a shared program folder can be.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString path = dir.filePath("tv.dat");
    const QByteArray before("-1 \r\n 3 \r\n");
    writeBytes(path, before);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
            ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
            ::_exit(100);
        const WriteResult r = writeEveryChannel(path);
        ::_exit(r.ok ? 0 : (r.errorNumber & 0x7f));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), EACCES);
    EXPECT_EQ(readBytes(path), before);
    EXPECT_EQ(modeOf(path) & 07777, mode_t(0644));
}

}  // namespace
