#include "platform/browser/script_host.h"

#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>

#include "platform/browser/script_confinement.h"
#include "platform/browser/script_host_protocol.h"
#include "platform/browser/script_runner.h"

namespace script_host {

namespace {

constexpr const char* kHelperFlag = "--quorvane-script-host";

bool programMarked = false;

QByteArray readAllInput() {
    QByteArray input;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            input.append(buffer, n);
        } else if (n == 0 || errno != EINTR) {
            return input;
        }
    }
}

bool writeAllOutput(const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            write(STDOUT_FILENO, bytes.constData() + written, size_t(bytes.size() - written));
        if (n > 0) {
            written += n;
        } else if (n < 0 && errno != EINTR) {
            return false;
        }
    }
    return true;
}

// A fault just after an allocation failed is the engine's answer to the
// memory limit (it does not check what it was given); any other fault ends
// the helper with the signal, as without this handler.
void endFaultingHelper(int number) {
    if (errno == ENOMEM) _exit(kOutOfMemoryExit);
    signal(number, SIG_DFL);
    raise(number);
}

void endOnUncaughtException() {
    try {
        if (const std::exception_ptr exception = std::current_exception())
            std::rethrow_exception(exception);
    } catch (const std::bad_alloc&) {
        _exit(kOutOfMemoryExit);
    } catch (...) {
    }
    std::abort();
}

// So that the program can tell a script that took all the memory it may
// from one that broke the engine.
void reportRunningOutOfMemory() {
    std::set_terminate(endOnUncaughtException);
    struct sigaction action = {};
    action.sa_handler = endFaultingHelper;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
}

int runHelper(int argc, char** argv, long parentPid, int timeLimitMs, void (*underFilter)()) {
    const script_confinement::Walls walls = script_confinement::confine(parentPid, timeLimitMs);
    if (!walls.parentAlive) return 3;
    reportRunningOutOfMemory();
    // The engine insists on an application object; it needs no event loop.
    QCoreApplication app(argc, argv);
    const std::optional<QList<script_runner::Source>> sources =
        script_host_protocol::decodeRequest(readAllInput());
    if (!sources) return 2;
    script_runner::RunResult result = script_runner::run(
        *sources, timeLimitMs, std::make_shared<script_runner::RunCancel>(), [&] {
            script_confinement::forbidFileWrites();
            script_confinement::restrictSystemCalls();
            if (underFilter) underFilter();
        });
    result.sharedNetwork = !walls.ownNetwork;
    return writeAllOutput(script_host_protocol::encodeAnswer(result)) ? 0 : 1;
}

}  // namespace

void runIfRequested(int argc, char** argv, void (*underFilter)()) {
    if (argc == 4 && std::strcmp(argv[1], kHelperFlag) == 0) {
        const long parentPid = std::strtol(argv[2], nullptr, 10);
        const int timeLimitMs = int(std::strtol(argv[3], nullptr, 10));
        // _exit: the helper has nothing to tear down, and a script that broke the
        // engine must not get a second chance in its destructors.
        _exit(runHelper(argc, argv, parentPid, timeLimitMs > 0 ? timeLimitMs : 1, underFilter));
    }
    programMarked = true;
}

QString helperProgram() {
    if (!QCoreApplication::instance()) return {};
    const QString dir = QFileInfo(QCoreApplication::applicationFilePath()).canonicalPath();
    // An installed program's helper is where it was installed; a program
    // elsewhere (the build, a copy) looks beside itself, and nowhere else.
    const QString installed = QStringLiteral(QUORVANE_INSTALLED_HELPER);
    const QString helper =
        dir == QFileInfo(QStringLiteral(QUORVANE_INSTALLED_BINDIR)).canonicalFilePath()
            ? installed
            : dir + QLatin1Char('/') + QLatin1String(kHelperProgramName);
    if (QFileInfo(helper).isExecutable()) return helper;
    return programMarked ? QCoreApplication::applicationFilePath() : QString();
}

QStringList helperArguments(int timeLimitMs) {
    return {QString::fromLatin1(kHelperFlag), QString::number(getpid()),
            QString::number(timeLimitMs)};
}

}  // namespace script_host
