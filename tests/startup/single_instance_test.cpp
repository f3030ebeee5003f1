#include "startup/rules/single_instance.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "fixtures/http_test_server.h"

namespace {

// The real program, copied into program folders of its own.
class ProgramCopies : public ::testing::Test {
protected:
    QString copyInto(const QString& folder) {
        const QString dir = root_.filePath(folder);
        EXPECT_TRUE(QDir().mkpath(dir));
        const QString program = dir + "/quorvane";
        EXPECT_TRUE(QFile::copy(QUORVANE_BINARY_DIR "/quorvane", program));
        QFile tvDat(dir + "/tv.dat");
        EXPECT_TRUE(tvDat.open(QIODevice::WriteOnly));
        tvDat.write(" 0 \r\n");
        return program;
    }

    using EnvChange = std::function<void(QProcessEnvironment&)>;

    std::unique_ptr<QProcess> start(const QString& program, const EnvChange& change = {},
                                    const passwd* asUser = nullptr) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", locks_.path());
        env.insert("QUORVANE_CATALOGUE_HOST", QUrl(HttpTestServer::refusedUrl("/")).authority());
        if (change) change(env);
        process->setProcessEnvironment(env);
        if (asUser) {
            const uid_t uid = asUser->pw_uid;
            const gid_t gid = asUser->pw_gid;
            process->setChildProcessModifier([uid, gid] {
                if (::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
                    ::_exit(101);
            });
        }
        process->setProgram(program);
        process->start();
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }

    static void stop(QProcess& process) {
        process.kill();
        process.waitForFinished(5000);
    }

    QTemporaryDir root_, locks_;
};

TEST_F(ProgramCopies, SecondStartOfTheSameProgramExitsAtOnceSilently) {
    const QString program = copyInto("a");
    auto first = start(program);
    ASSERT_FALSE(first->waitForFinished(1500)) << "the first instance keeps running";

    QElapsedTimer clock;
    clock.start();
    auto second = start(program);
    ASSERT_TRUE(second->waitForFinished(5000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // It exits before start-up's one-second pause, so no window was made.
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_TRUE(second->readAllStandardOutput().isEmpty());

    // A copy in another folder is another program, with its own tv.dat.
    auto other = start(copyInto("b"));
    EXPECT_FALSE(other->waitForFinished(1500));

    // A crashed instance does not block the next start.
    stop(*first);
    auto after = start(program);
    EXPECT_FALSE(after->waitForFinished(1500));

    stop(*other);
    stop(*after);
}

// A second start asks the running instance to show itself; the request is
// heard only from a start of the same program file (by the same user: the
// lock's name already carries the user).
TEST_F(ProgramCopies, SecondStartAsksTheRunningOneToShowItself) {
    const QString program = copyInto("a");
    // This process holds the program's lock, as its running instance would.
    SingleInstanceLock running(program);
    ASSERT_TRUE(running.acquired());
    int asked = 0;
    running.onShowRequested([&asked] { ++asked; });

    auto second = start(program);
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 2000)) << "asked " << asked;

    // Another program (this test) that knows the name and sends the very
    // request, and one that only connects: neither is heard.
    for (const QByteArray& said : {QByteArray(SingleInstanceLock::kShowRequest), QByteArray()}) {
        const QByteArray name = SingleInstanceLock::lockName(program, ::geteuid());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.constData(), name.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address),
                            socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
                  0);
        if (!said.isEmpty()) {
            EXPECT_EQ(::write(fd, said.constData(), said.size()), said.size());
        }
        ::close(fd);
    }
    QTest::qWait(300);
    EXPECT_EQ(asked, 1);
}

// An abstract name's address, as the lock makes it.
socklen_t lockAddress(const QByteArray& name, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
    return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
}

// The process listening on a name, asked without waiting; 0 when none answers.
pid_t listenerOfName(const QByteArray& name) {
    sockaddr_un address;
    const socklen_t length = lockAddress(name, address);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    pid_t pid = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        ucred peer{};
        socklen_t size = sizeof peer;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0) pid = peer.pid;
    }
    ::close(fd);
    return pid;
}

// A name whose holder never takes a connection, with its queue full (a hung
// instance, or anyone who filled it on purpose), cannot hold a start up: the
// start goes on with the next name at once instead of waiting to be heard.
TEST_F(ProgramCopies, AHolderThatTakesNoConnectionDoesNotHoldTheStartUp) {
    const QString program = copyInto("a");
    sockaddr_un address;
    const socklen_t length =
        lockAddress(SingleInstanceLock::lockName(program, ::geteuid(), 0), address);
    const int holder = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), length), 0);
    ASSERT_EQ(::listen(holder, 0), 0);
    std::vector<int> queued;
    for (int i = 0; i < 64; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
            ::close(fd);
            break;
        }
        queued.push_back(fd);
    }
    ASSERT_FALSE(queued.empty());
    ASSERT_LT(queued.size(), 64u) << "the queue never filled";

    auto started = start(program);
    const pid_t pid = pid_t(started->processId());
    const auto holdsANextName = [&] {
        for (int spare = 1; spare < SingleInstanceLock::kSpareNames; ++spare)
            if (listenerOfName(SingleInstanceLock::lockName(program, ::geteuid(), spare)) == pid)
                return true;
        return false;
    };
    EXPECT_TRUE(QTest::qWaitFor(holdsANextName, 10000)) << "the start waits on the first name";
    EXPECT_EQ(started->state(), QProcess::Running);

    stop(*started);
    for (const int fd : queued) ::close(fd);
    ::close(holder);
}

// The lock does not move with the environment: a start that sees another
// runtime folder, none at all, or another temporary folder is still the
// second start of the same program file.
TEST_F(ProgramCopies, SecondStartIsRefusedWhateverItsEnvironment) {
    QTemporaryDir otherRuntime;
    const struct {
        const char* name;
        EnvChange change;
    } cases[] = {
        {"another runtime folder",
         [&](QProcessEnvironment& env) { env.insert("XDG_RUNTIME_DIR", otherRuntime.path()); }},
        {"no runtime folder", [](QProcessEnvironment& env) { env.remove("XDG_RUNTIME_DIR"); }},
        {"another temporary folder and home",
         [&](QProcessEnvironment& env) {
             env.insert("TMPDIR", otherRuntime.path());
             env.insert("HOME", otherRuntime.path());
         }},
    };
    const QString program = copyInto("a");
    auto first = start(program);
    ASSERT_FALSE(first->waitForFinished(1500)) << "the first instance keeps running";
    for (const auto& c : cases) {
        auto second = start(program, c.change);
        EXPECT_TRUE(second->waitForFinished(5000)) << c.name;
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit) << c.name;
        EXPECT_EQ(second->exitCode(), 0) << c.name;
        if (second->state() != QProcess::NotRunning) stop(*second);
    }
    stop(*first);
}

const passwd* otherUser() {
    if (::geteuid() != 0) return nullptr;
    return ::getpwnam("nobody");
}

// Lets another user reach a program copy inside the test's private folder.
void openToOthers(const QString& path) {
    QString dir = QFileInfo(path).absolutePath();
    ::chmod(QFile::encodeName(path).constData(), 0755);
    for (int i = 0; i < 3 && dir != "/tmp" && dir != "/"; ++i) {
        ::chmod(QFile::encodeName(dir).constData(), 0755);
        dir = QFileInfo(dir).absolutePath();
    }
}

// Each user has a lock of their own: a running copy of one user does not
// keep another user from starting the same program file.
TEST_F(ProgramCopies, AnotherUserMayRunTheSameProgram) {
    const passwd* other = otherUser();
    if (!other) GTEST_SKIP() << "needs the superuser to start a process as another user";
    const QString program = copyInto("shared");
    openToOthers(program);
    auto mine = start(program);
    ASSERT_FALSE(mine->waitForFinished(1500));
    auto theirs = start(
        program, [](QProcessEnvironment& env) { env.remove("XDG_RUNTIME_DIR"); }, other);
    EXPECT_FALSE(theirs->waitForFinished(3000)) << "exit code " << theirs->exitCode();
    // And their copy does not let a second one of theirs run either.
    auto theirSecond = start(
        program, [](QProcessEnvironment& env) { env.remove("XDG_RUNTIME_DIR"); }, other);
    EXPECT_TRUE(theirSecond->waitForFinished(5000));
    stop(*theirs);
    stop(*mine);
}

// Another user who takes the lock's name first cannot keep this user from
// watching, nor make a second copy possible.
TEST_F(ProgramCopies, AnotherUserHoldingTheNameDoesNotBlockTheStart) {
    const passwd* other = otherUser();
    if (!other) GTEST_SKIP() << "needs the superuser to act as another user";
    const QString program = copyInto("a");
    const QByteArray name = SingleInstanceLock::lockName(program, ::geteuid(), 0);

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t squatter = ::fork();
    ASSERT_GE(squatter, 0);
    if (squatter == 0) {
        ::close(ready[0]);
        if (::setresgid(other->pw_gid, other->pw_gid, other->pw_gid) != 0 ||
            ::setresuid(other->pw_uid, other->pw_uid, other->pw_uid) != 0)
            ::_exit(1);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.constData(), size_t(name.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd, 4) != 0)
            ::_exit(2);
        (void)!::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the other user holds the name";
    ::close(ready[0]);

    auto first = start(program);
    EXPECT_FALSE(first->waitForFinished(2000)) << "the start goes ahead";
    auto second = start(program);
    EXPECT_TRUE(second->waitForFinished(5000)) << "a second copy is still refused";

    ::kill(squatter, SIGKILL);
    ::waitpid(squatter, nullptr, 0);
    stop(*first);
    if (second->state() != QProcess::NotRunning) stop(*second);
}

}  // namespace
