/*
 * Gives the media tests one lazily built station, parameter sets based on the page's, and a shown
 * player whose state changes are recorded while its waits keep the Qt event loop running.
 */
#include "player_test_support.h"

#include <QTest>

#include "fixtures/player_page_params.h"

namespace {
std::unique_ptr<LiveStation> sharedStation;
}

LiveStation& station() {
    if (!sharedStation) sharedStation = std::make_unique<LiveStation>();
    return *sharedStation;
}

// A later station() call would build a new one.
void stopStation() { sharedStation.reset(); }

MediaPlayer::Params pageParams() { return playerPageParams(); }

MediaPlayer::Params pageParamsWith(const MediaPlayer::Params& changes) {
    MediaPlayer::Params params = pageParams();
    for (const auto& [name, value] : changes) {
        // Only names the page already sets are replaced; an unknown name in changes is dropped
        // silently.
        for (auto& param : params)
            if (param.first == name) param.second = value;
    }
    return params;
}

PlayerUnderTest::PlayerUnderTest(const MediaPlayer::Params& params)
    : player(std::make_unique<MediaPlayer>(params)) {
    player->resize(420, 420);
    player->show();
    // The lambda keeps this, so the object must stay where it was constructed.
    QObject::connect(player.get(), &MediaPlayer::playStateChanged,
                     [this](PlayState state) { states.append(state); });
}

bool PlayerUnderTest::waitForState(PlayState state, int timeoutMs) {
    return QTest::qWaitFor([&] { return player->playState() == state; }, timeoutMs);
}

bool PlayerUnderTest::waitForSettledFailure(int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            // Any state outside these four ends the wait at once, even one held before playback
            // begins.
            const PlayState s = player->playState();
            return s != PlayState::Playing && s != PlayState::Buffering &&
                   s != PlayState::Transitioning && s != PlayState::Reconnecting;
        },
        timeoutMs);
}
