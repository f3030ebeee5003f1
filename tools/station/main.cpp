// quorvane-station: live test channels and a channel catalogue on 127.0.0.1, for the tests,
// the benchmarks and the demo. Prints "READY <port>" once every channel plays, and stops its
// encoders on SIGTERM, SIGINT or when its standard input (a pipe from its parent) closes.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <csignal>
#include <cstdio>

#include "station.h"
#include "station_options.h"

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[0], &byte, 1);
}

void quitOnSignals(QCoreApplication* app) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, &QCoreApplication::quit);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
}

// Only a pipe or socket tells of a parent going away; a terminal or /dev/null does not.
void quitWhenParentPipeCloses(QCoreApplication* app) {
    struct stat info = {};
    if (::fstat(STDIN_FILENO, &info) != 0) return;
    if (!S_ISFIFO(info.st_mode) && !S_ISSOCK(info.st_mode)) return;
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, app);
    QObject::connect(notifier, &QSocketNotifier::activated, app, [app, notifier] {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            notifier->setEnabled(false);
            app->quit();
        }
    });
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString error;
    const std::optional<StationOptions> options = parseStationOptions(app.arguments(), &error);
    if (!options) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    quitOnSignals(&app);
    quitWhenParentPipeCloses(&app);

    Station station(*options);
    int exitCode = 0;
    QObject::connect(&station, &Station::ready, &app, [&station] {
        std::printf("READY %u\n", station.port());
        std::fflush(stdout);
    });
    QObject::connect(&station, &Station::failed, &app, [&app, &exitCode](const QString& why) {
        std::fprintf(stderr, "quorvane-station: %s\n", qPrintable(why));
        exitCode = 1;
        app.quit();
    });
    if (!station.start()) return 1;

    app.exec();
    station.stop();
    return exitCode;
}
