// A player on its own, as the program makes it: plays the address it is given
// until it shows frames for two seconds. Exit code 0 once it played, 1 if it
// never did. Run by the quiet start test, which reads its standard error.
#include <QApplication>
#include <QTimer>
#include <clocale>
#include <cstdio>

#include "fixtures/player_page_params.h"
#include "platform/media/player/media_player.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (argc < 2) return 2;
    MediaPlayer player(playerPageParams());
    player.resize(420, 420);
    player.show();
    QObject::connect(&player, &MediaPlayer::playStateChanged, &app, [&](PlayState state) {
        if (state == PlayState::Playing) QTimer::singleShot(2000, &app, [&app] { app.exit(0); });
    });
    QTimer::singleShot(30000, &app, [&app] { app.exit(1); });
    player.setURL(QString::fromLocal8Bit(argv[1]));
    return app.exec();
}
