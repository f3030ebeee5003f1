/*
 * Checks the clean-up of temporary files that interrupted saves of tv.dat leave beside it. One
 * test kills a save half-way and expects its file to go; another holds a save open and expects the
 * clean-up to pass it by. The rest surround tv.dat with near misses, or give a folder that does
 * not exist. The return value is checked as the number of files removed, together with what is
 * left on disk.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "fixtures/saves_in_progress.h"
#include "subscriptions/save_temp_file.h"
#include "subscriptions/tv_dat.h"

namespace {

// The first save completes, so tv.dat has known content that neither the killed second save nor
// the clean-up may alter. The second clean-up returns 0 because the first left nothing to remove.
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
    SaveUnderWay save(path);
    ASSERT_TRUE(save.ready());
    ASSERT_EQ(savingFiles(dir.path()).size(), 1);

    EXPECT_EQ(removeAbandonedSaves(path), 0);
    EXPECT_EQ(savingFiles(dir.path()).size(), 1);

    // The save finishes only after the clean-up has run, which shows that its temporary file was
    // still usable and not merely still listed.
    EXPECT_TRUE(save.finish());
    EXPECT_EQ(savingFiles(dir.path()), QStringList{});
    EXPECT_EQ(QFileInfo(path).size(), 5);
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
    // Each name misses the pattern in one way: no "saving-" part, five or seven characters at the
    // end instead of six, a hyphen among them, another character where the dot belongs, another
    // file's name, or a subfolder.
    const QStringList kept{"tv.dat.backup",           "tv.dat.Ab3dE9",
                           "tv.dat.saving-Ab3dE",     "tv.dat.saving-Ab3dE9x",
                           "tv.dat.saving-Ab-dE9",    "tvxdat.saving-Ab3dE9",
                           "other.dat.saving-Ab3dE9", "sub/tv.dat.saving-Ab3dE9"};
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    for (const QString& name : kept) make(name);
    // From here the names do fit the pattern, with six letters at the end, so only the kind of
    // file or its owner can spare them.
    ASSERT_TRUE(QDir(dir.path()).mkdir("tv.dat.saving-Folder"));
    // The link leads to an existing regular file, so a check that followed links would take it for
    // a save.
    ASSERT_TRUE(QFile::link(dir.filePath("tv.dat.backup"), dir.filePath("tv.dat.saving-Linked")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("tv.dat.saving-FifoXX")).constData(), 0600),
              0);
    make("tv.dat.saving-Strang");
    // Changing the owner needs root. For any other user this file stays their own and is removed
    // along with Q1w2E3, hence a count of 2 instead of 1.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(dir.filePath("tv.dat.saving-Strang")).constData(),
                          65534, 65534),
                  0);
    }
    make("tv.dat.saving-Q1w2E3");

    EXPECT_EQ(removeAbandonedSaves(path), ::geteuid() == 0 ? 1 : 2);
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    // exists() follows a link to its target, so isSymLink() also accepts a link that is still
    // there by itself.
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
