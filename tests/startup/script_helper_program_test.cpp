// Which program the real program starts to run its catalogue script.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "fixtures/http_test_server.h"
#include "startup/rules/settings.h"

namespace {

// The processes whose parent is pid.
QList<qint64> childrenOf(qint64 pid) {
    QList<qint64> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool numeric = false;
        const qint64 child = entry.toLongLong(&numeric);
        if (!numeric) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == pid) children.append(child);
    }
    return children;
}

struct HelperCase {
    const char* name;
    bool helperBeside;  // the small helper program lies beside the program
    const char* runs;   // the file name of what runs the script
};

void PrintTo(const HelperCase& c, std::ostream* out) { *out << c.name; }

class ScriptHelperProgram : public ::testing::TestWithParam<HelperCase> {};

// The small helper program beside the program runs the script (its start
// costs a fifth of the program's); without it the program runs the script
// in a copy of itself, as before.
TEST_P(ScriptHelperProgram, IsTheSmallHelperWhenItIsBesideTheProgram) {
    const HelperCase& c = GetParam();
    QTemporaryDir folder;
    const QString program = folder.filePath("quorvane");
    ASSERT_TRUE(QFile::copy(QUORVANE_BINARY_DIR "/quorvane", program));
    if (c.helperBeside) {
        ASSERT_TRUE(QFile::copy(QUORVANE_BINARY_DIR "/quorvane-script-host",
                                folder.filePath("quorvane-script-host")));
    }
    QFile tvDat(folder.filePath("tv.dat"));
    ASSERT_TRUE(tvDat.open(QIODevice::WriteOnly));
    tvDat.write(" 0 \r\n");
    tvDat.close();

    // A script that runs long enough to be seen.
    HttpTestServer server;
    server.respond(QString::fromLatin1(Settings::kCataloguePath), 200, {},
                   "var t = Date.now(); while (Date.now() - t < 700) {} var myname = '-,a'; "
                   "var myurl = '-,http://127.0.0.1:9/a';");
    QTemporaryDir runtime;
    QProcess started;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    env.insert("QUORVANE_CATALOGUE_HOST", QStringLiteral("127.0.0.1:%1").arg(server.port()));
    started.setProcessEnvironment(env);
    started.start(program, {});
    ASSERT_TRUE(started.waitForStarted(5000));

    // A helper is a copy of the program for a moment, until it is replaced by
    // the program it starts: what counts is what it becomes.
    QStringList seen;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const qint64 child : childrenOf(started.processId())) {
                const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(child));
                if (!exe.isEmpty() && !seen.contains(QFileInfo(exe).fileName()))
                    seen.append(QFileInfo(exe).fileName());
            }
            return seen.contains(c.runs);
        },
        15000))
        << "seen running: " << seen.join(' ').toStdString();
    started.kill();
    started.waitForFinished(5000);
}

INSTANTIATE_TEST_SUITE_P(Startup, ScriptHelperProgram,
                         ::testing::Values(HelperCase{"Beside", true, "quorvane-script-host"},
                                           HelperCase{"Missing", false, "quorvane"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
