// A player on its own, as the program makes it: plays the address it is given and, once the
// picture shows, prints the relay's port on standard output. A line "close" on standard input
// then ends it as a closed window does (the player destroyed, then the application); a line
// "exit" ends the process at once from inside the event loop, as Qt does when the display goes
// away. Exit code 0 either way, 1 if it never played.
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "fixtures/player_page_params.h"
#include "platform/media/player/media_player.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 2) return 2;
    auto player = std::make_unique<MediaPlayer>(playerPageParams());
    player->resize(420, 420);
    player->show();
    QObject::connect(player.get(), &MediaPlayer::playStateChanged, &app, [&](PlayState state) {
        if (state != PlayState::Playing) return;
        const QUrl proxy(player->engineProperty(QStringLiteral("http-proxy")));
        std::printf("relay %d\n", proxy.port());
        std::fflush(stdout);
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char line[64] = {};
        const ssize_t n = read(STDIN_FILENO, line, sizeof line - 1);
        if (n > 0 && QByteArray(line).startsWith("exit")) std::exit(0);
        player.reset();
        app.exit(0);
    });
    QTimer::singleShot(60000, &app, [&app] { app.exit(1); });
    player->setURL(QString::fromLocal8Bit(argv[1]));
    return app.exec();
}
