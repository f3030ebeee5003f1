// Where tv.dat lives, decided on real folders. The read-only case runs in a
// child process under another user when the tests run as root: root may
// write into a 0555 folder, so only a real stranger shows a folder that the
// program cannot write.
#include "startup/rules/subscription_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "startup/rules/startup_rules.h"

namespace {

constexpr uid_t kStranger = 65534;  // nobody

// Runs the function in a forked child, as the stranger when this process is
// root, and returns the text it produced.
QString runAsUser(const std::function<QString()>& job) {
    int out[2];
    if (pipe(out) != 0) return QStringLiteral("<pipe failed>");
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (geteuid() == 0 && (setgid(kStranger) != 0 || setuid(kStranger) != 0)) _exit(3);
        const QByteArray text = job().toUtf8();
        const bool written = write(out[1], text.constData(), text.size()) == text.size();
        _exit(written ? 0 : 4);
    }
    close(out[1]);
    QByteArray text;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return QStringLiteral("<child failed: %1>").arg(status);
    return QString::fromUtf8(text);
}

// A program folder and a place for the user's configuration folder, both
// reachable by the stranger; the configuration folder itself is not made yet.
class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ASSERT_EQ(chmod(QFile::encodeName(root_.path()).constData(), 0755), 0);
        ASSERT_TRUE(QDir(root_.path()).mkpath("program"));
        ASSERT_TRUE(QDir(root_.path()).mkpath("home"));
        if (geteuid() == 0) {
            ASSERT_EQ(
                chown(QFile::encodeName(root_.filePath("home")).constData(), kStranger, kStranger),
                0);
        }
    }

    QString appDir() const { return appDirFrom(root_.filePath("program")); }
    QString configDir() const { return root_.filePath("home/.config/quorvane"); }
    QStringList programFolderEntries() const {
        return QDir(root_.filePath("program"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    QTemporaryDir root_;
};

TEST_F(Folders, AWritableProgramFolderKeepsItsOwnTvDat) {
    const QString nowhere = root_.filePath("not-installed-here");
    // Twice: the first decision leaves nothing behind that would change the second.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(subscriptionFolderFor(appDir(), configDir(), nowhere), appDir());
        EXPECT_TRUE(programFolderEntries().isEmpty())
            << programFolderEntries().join(' ').toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(configDir()))
        << "the configuration folder is made only when chosen";
    // The same for a stranger, in a folder of their own.
    ASSERT_EQ(chmod(QFile::encodeName(root_.filePath("program")).constData(), 0777), 0);
    EXPECT_EQ(runAsUser([&] { return subscriptionFolderFor(appDir(), configDir(), nowhere); }),
              appDir());
    EXPECT_TRUE(programFolderEntries().isEmpty());
}

TEST_F(Folders, AProgramFolderTheUserCannotWriteSendsTvDatToTheConfigurationFolder) {
    ASSERT_EQ(chmod(QFile::encodeName(root_.filePath("program")).constData(), 0555), 0);
    if (geteuid() != 0) {
        ASSERT_FALSE(isWritableFolder(appDir()));
    }
    const QString chosen =
        runAsUser([&] { return subscriptionFolderFor(appDir(), configDir(), "/nonexistent"); });
    EXPECT_EQ(chosen, configDir() + "/");
    EXPECT_TRUE(QFileInfo(configDir()).isDir()) << "made when needed, with its parents";
    EXPECT_TRUE(programFolderEntries().isEmpty());
    // Once it exists it is simply used again.
    EXPECT_EQ(
        runAsUser([&] { return subscriptionFolderFor(appDir(), configDir(), "/nonexistent"); }),
        configDir() + "/");
}

TEST_F(Folders, TheFolderItWasInstalledIntoAlwaysUsesTheConfigurationFolder) {
    // Even when this user may write there, as root may write /usr/bin; another
    // spelling of the same folder counts as the same folder.
    ASSERT_TRUE(isWritableFolder(appDir()));
    const QString installed = root_.filePath("program/../program");
    EXPECT_EQ(subscriptionFolderFor(appDir(), configDir(), installed), configDir() + "/");
    EXPECT_TRUE(QFileInfo(configDir()).isDir());
    EXPECT_TRUE(programFolderEntries().isEmpty());
}

TEST_F(Folders, OnlyAnExistingFolderThatTakesAFileIsWritable) {
    QFile file(root_.filePath("program/plain-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct {
        QString path;
        bool writable;
    } cases[] = {
        {root_.filePath("program"), true},
        {root_.filePath("program/"), true},
        {root_.filePath("program/plain-file"), false},
        {root_.filePath("missing"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isWritableFolder(c.path), c.writable) << c.path.toStdString();
    EXPECT_EQ(programFolderEntries(), QStringList{"plain-file"})
        << "the test file is removed again";
}

}  // namespace
