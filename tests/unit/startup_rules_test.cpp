/*
 * Checks what is decided at start: where tv.dat is looked for, whether this is a first run,
 * whether the program already runs, and which web addresses are used. The folder tests build real
 * folders and compare paths, with appDirFrom supplying the closing separator that the joined paths
 * rely on. The lock test depends on the order in which locks are taken and let go. The settings
 * tests change the environment of the whole test process, so they clear their variables at the
 * end.
 */
#include "startup/rules/startup_rules.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "startup/rules/settings.h"
#include "startup/rules/single_instance.h"

namespace {

TEST(AppDir, EndsInExactlyOneSeparator) {
    struct {
        const char* dir;
        const char* appDir;
    } cases[] = {
        {"/opt/quorvane", "/opt/quorvane/"}, {"/opt/quorvane/", "/opt/quorvane/"}, {"/", "/"}};
    // The root folder is its own separator and must not become "//". The file path is then the
    // folder with the name put straight after it.
    for (const auto& c : cases) {
        EXPECT_EQ(appDirFrom(c.dir), QString(c.appDir)) << c.dir;
        EXPECT_EQ(subscriptionFilePath(appDirFrom(c.dir)), QString(c.appDir) + "tv.dat");
    }
}

TEST(FirstRun, OnlyAnOrdinaryVisibleFileCounts) {
    QTemporaryDir dir;
    const QString appDir = appDirFrom(dir.path());
    EXPECT_TRUE(isFirstRun(appDir)) << "missing";

    ASSERT_TRUE(QDir(dir.path()).mkdir("tv.dat"));
    EXPECT_TRUE(isFirstRun(appDir)) << "a folder";
    // The folder has to go before an ordinary file can take the same name.
    ASSERT_TRUE(QDir(dir.path()).rmdir("tv.dat"));

    QFile f(dir.filePath("tv.dat"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(isFirstRun(appDir)) << "a file, even an empty one";

    // The file cannot even be looked up here, and that counts as a first run too.
    EXPECT_TRUE(isFirstRun(appDirFrom(dir.filePath("no-such-folder")))) << "a failing test";
}

// Which tv.dat is read, and whether the start is a first run, from where the
// file is: in the folder saves go to, beside a program whose folder is another.
struct ReadPlaceCase {
    const char* name;
    bool inDataDir;
    bool inAppDir;
    bool sameFolder;   // the program's folder takes the saves itself
    const char* read;  // "data" or "app"
    bool firstRun;
};

class ReadPlace : public ::testing::TestWithParam<ReadPlaceCase> {};

TEST_P(ReadPlace, SavedCopyFirstThenTheProgramsOwn) {
    const ReadPlaceCase& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath("config") && QDir(root.path()).mkpath("program"));
    const QString appDir = appDirFrom(root.filePath("program"));
    // With sameFolder both names stand for one folder, so a file put beside the program is also
    // the saved copy and the expected path is the same either way.
    const QString dataDir = c.sameFolder ? appDir : appDirFrom(root.filePath("config"));
    auto put = [](const QString& folder) {
        QFile f(subscriptionFilePath(folder));
        // The five bytes are blank, 0, blank, CR and LF. Leaving the lambda closes the file, so
        // its contents are on disk before the rules look.
        return f.open(QIODevice::WriteOnly) && f.write(" 0 \r\n") == 5;
    };
    if (c.inDataDir) {
        ASSERT_TRUE(put(dataDir));
    }
    if (c.inAppDir) {
        ASSERT_TRUE(put(appDir));
    }
    // With no file in either folder the path in the data folder is expected, the place where a
    // save would put it.
    const QString expected =
        subscriptionFilePath(QString::fromLatin1(c.read) == "app" ? appDir : dataDir);
    EXPECT_EQ(subscriptionFileToRead(dataDir, appDir), expected);
    EXPECT_EQ(isFirstRun(dataDir, appDir), c.firstRun);
}

INSTANTIATE_TEST_SUITE_P(
    TvDat, ReadPlace,
    ::testing::Values(
        ReadPlaceCase{"Nowhere", false, false, false, "data", true},
        ReadPlaceCase{"OnlyBesideTheReadOnlyProgram", false, true, false, "app", false},
        ReadPlaceCase{"SavedCopyWinsOverTheProgramsOwn", true, true, false, "data", false},
        ReadPlaceCase{"OnlyTheSavedCopy", true, false, false, "data", false},
        ReadPlaceCase{"WritableProgramFolder", false, true, true, "data", false},
        ReadPlaceCase{"WritableProgramFolderWithout", false, false, true, "data", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SingleInstance, SameProgramIsRefusedOtherFolderIsNot) {
    QTemporaryDir programs;
    ASSERT_TRUE(QDir(programs.path()).mkpath("a"));
    ASSERT_TRUE(QDir(programs.path()).mkpath("b"));
    const QString a = programs.filePath("a/quorvane"), b = programs.filePath("b/quorvane");
    for (const QString& p : {a, b}) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    // Held by pointer so that it can be released in the middle of the test. The other locks are
    // temporaries that end with their statement, so none of them is still held when the next one
    // is tried.
    auto first = std::make_unique<SingleInstanceLock>(a);
    EXPECT_TRUE(first->acquired());
    EXPECT_FALSE(SingleInstanceLock(a).acquired());
    // The same file reached through another spelling of its path.
    EXPECT_FALSE(SingleInstanceLock(programs.filePath("a/../a/quorvane")).acquired());
    EXPECT_TRUE(SingleInstanceLock(b).acquired());

    // Once the holder is gone (as when its process ends or crashes), nothing
    // stays behind to block the next start.
    first.reset();
    // This also shows that the refused attempts above left nothing held.
    EXPECT_TRUE(SingleInstanceLock(a).acquired());
}

TEST(Settings, CatalogueHostOverrideMustBeAPlainHost) {
    struct {
        const char* value;
        // A host, with or without a port, replaces only the host part; the path stays fixed. A
        // slash and a question mark in the value would turn that path into a query, and an @ would
        // make the text before it a user name, so such values give the default address.
        const char* address;
    } cases[] = {
        {"", "http://tv.quorvane.example/ferndrop/updata/tv/data.js"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/ferndrop/updata/tv/data.js"},
        {"tv.example.org", "http://tv.example.org/ferndrop/updata/tv/data.js"},
        {"[::1]:81", "http://[::1]:81/ferndrop/updata/tv/data.js"},
        {"evil.example/other.js?", "http://tv.quorvane.example/ferndrop/updata/tv/data.js"},
        {"user@host", "http://tv.quorvane.example/ferndrop/updata/tv/data.js"},
    };
    for (const auto& c : cases) {
        qputenv("QUORVANE_CATALOGUE_HOST", c.value);
        // The variable is read again at each call, as the changing answers within one process
        // show.
        EXPECT_EQ(Settings::catalogueAddress(), QString(c.address)) << c.value;
    }
    qunsetenv("QUORVANE_CATALOGUE_HOST");
}

TEST(Settings, SiteUrlOverrideTakesOnlyWebAddresses) {
    qputenv("QUORVANE_SITE_URL", "https://maker.example/soft/");
    EXPECT_EQ(Settings::makerSiteUrl(), QString("https://maker.example/soft/"));
    qputenv("QUORVANE_SITE_URL", "file:///etc/passwd");
    // A refused override gives the default site, not an empty address.
    EXPECT_EQ(Settings::makerSiteUrl(), QString(Settings::kDefaultSiteUrl));
    qunsetenv("QUORVANE_SITE_URL");
}

}  // namespace
