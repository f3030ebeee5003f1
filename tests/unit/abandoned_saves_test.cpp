#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <thread>

#include "subscriptions/save_temp_file.h"
#include "subscriptions/tv_dat.h"

namespace {

QStringList savingFiles(const QString& folder) {
    return QDir(folder).entryList({"*.saving-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

// A save of a list of millions of lines in a child process, killed with
// SIGKILL while it writes: what a program killed during Save leaves.
QString killSaveHalfway(const QString& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        writeChosenCounts(path, {{1, 5000000}});
        ::_exit(0);
    }
    const QString folder = QFileInfo(path).path();
    const auto started = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - started < std::chrono::seconds(20)) {
        const QStringList found = savingFiles(folder);
        if (!found.isEmpty() && QFileInfo(folder + "/" + found.first()).size() > 0) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const QStringList left = savingFiles(folder);
    return left.size() == 1 && WIFSIGNALED(status) ? folder + "/" + left.first() : QString();
}

TEST(AbandonedSaves, AKilledSaveIsRemovedAndTheFileKept) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tv.dat");
    ASSERT_TRUE(writeChosenSet(path, {3}).ok);
    const QString left = killSaveHalfway(path);
    ASSERT_FALSE(left.isEmpty()) << "the save was not caught half-way";
    EXPECT_GT(QFileInfo(left).size(), 0);

    EXPECT_EQ(removeAbandonedSaves(path), 1);
    EXPECT_FALSE(QFileInfo::exists(left));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("-1 \r\n 3 \r\n"));
    EXPECT_EQ(removeAbandonedSaves(path), 0);
}

// A save that another running copy of the program is writing is left alone,
// and that save still completes.
TEST(AbandonedSaves, ASaveUnderWayIsLeftAlone) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tv.dat");
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        SaveTempFile temp;
        const QByteArray target = QFile::encodeName(path);
        char go = temp.create(target) ? 'y' : 'n';
        (void)!::write(toParent[1], &go, 1);
        (void)!::read(toChild[0], &go, 1);
        (void)!::write(temp.fd(), " 0 \r\n", 5);
        const bool ok = temp.closeForWriting() == 0 && temp.renameOver(target) == 0;
        ::_exit(ok ? 0 : 1);
    }
    char ready = 0;
    ASSERT_EQ(::read(toParent[0], &ready, 1), 1);
    ASSERT_EQ(ready, 'y');
    ASSERT_EQ(savingFiles(dir.path()).size(), 1);

    EXPECT_EQ(removeAbandonedSaves(path), 0);
    EXPECT_EQ(savingFiles(dir.path()).size(), 1);

    ASSERT_EQ(::write(toChild[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(savingFiles(dir.path()), QStringList{});
    EXPECT_EQ(QFileInfo(path).size(), 5);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) ::close(fd);
}

// Only the saves' own files: the pattern exactly, beside this tv.dat, a
// regular file of this user. Everything else stays, whatever it looks like.
TEST(AbandonedSaves, NothingButTheSavesOwnFilesIsTouched) {
    QTemporaryDir dir;
    const QString path = dir.filePath("tv.dat");
    auto make = [&](const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        file.write("-1 \r\n");
    };
    const QStringList kept{"tv.dat.backup",           "tv.dat.Ab3dE9",
                           "tv.dat.saving-Ab3dE",     "tv.dat.saving-Ab3dE9x",
                           "tv.dat.saving-Ab-dE9",    "tvxdat.saving-Ab3dE9",
                           "other.dat.saving-Ab3dE9", "sub/tv.dat.saving-Ab3dE9"};
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    for (const QString& name : kept) make(name);
    ASSERT_TRUE(QDir(dir.path()).mkdir("tv.dat.saving-Folder"));
    ASSERT_TRUE(QFile::link(dir.filePath("tv.dat.backup"), dir.filePath("tv.dat.saving-Linked")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("tv.dat.saving-FifoXX")).constData(), 0600),
              0);
    make("tv.dat.saving-Strang");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(dir.filePath("tv.dat.saving-Strang")).constData(),
                          65534, 65534),
                  0);
    }
    make("tv.dat.saving-Q1w2E3");

    EXPECT_EQ(removeAbandonedSaves(path), ::geteuid() == 0 ? 1 : 2);
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    for (const char* name :
         {"tv.dat.saving-Folder", "tv.dat.saving-Linked", "tv.dat.saving-FifoXX"})
        EXPECT_TRUE(QFileInfo(dir.filePath(name)).exists() ||
                    QFileInfo(dir.filePath(name)).isSymLink())
            << name;
    EXPECT_EQ(QFileInfo::exists(dir.filePath("tv.dat.saving-Strang")), ::geteuid() == 0)
        << "another user's file is not this program's";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("tv.dat.saving-Q1w2E3")));
}

TEST(AbandonedSaves, AMissingFolderRemovesNothing) {
    QTemporaryDir dir;
    EXPECT_EQ(removeAbandonedSaves(dir.filePath("gone/tv.dat")), 0);
}

}  // namespace
