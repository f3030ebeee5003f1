#pragma once

#include <QList>
#include <QObject>
#include <memory>

#include "fixtures/live_station.h"
#include "fixtures/play_state_printer.h"
#include "platform/media/player/media_player.h"

// The station is shared by every test of the run: starting ffmpeg channels
// takes seconds, and the tests only read from it.
LiveStation& station();
// Stops it while the application object still exists.
void stopStation();

// The start parameters exactly as the player page writes them.
MediaPlayer::Params pageParams();
// The page's parameters with some values replaced.
MediaPlayer::Params pageParamsWith(const MediaPlayer::Params& changes);

// A player the size of the page's element, shown, with every state it reported.
struct PlayerUnderTest {
    explicit PlayerUnderTest(const MediaPlayer::Params& params = pageParams());

    // Waits for playState; false after timeoutMs.
    bool waitForState(PlayState state, int timeoutMs = 30000);
    // Waits until the player has given up or ended: a state that is neither
    // playing nor on its way there.
    bool waitForSettledFailure(int timeoutMs);

    std::unique_ptr<MediaPlayer> player;
    QList<PlayState> states;
};
