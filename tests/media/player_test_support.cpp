#include "player_test_support.h"

#include <QTest>

namespace {
std::unique_ptr<LiveStation> sharedStation;
}

LiveStation& station() {
    if (!sharedStation) sharedStation = std::make_unique<LiveStation>();
    return *sharedStation;
}

void stopStation() { sharedStation.reset(); }

MediaPlayer::Params pageParams() {
    return {
        {"URL", ""},
        {"rate", "1"},
        {"balance", "0"},
        {"currentPosition", "67.993375"},
        {"defaultFrame", ""},
        {"playCount", "1"},
        {"autoStart", "-1"},
        {"currentMarker", "0"},
        {"invokeURLs", "0"},
        {"baseURL", ""},
        {"volume", "100"},
        {"mute", "0"},
        {"uiMode", "mini"},
        {"stretchToFit", "-1"},
        {"windowlessVideo", "0"},
        {"enabled", "-1"},
        {"enableContextMenu", "0"},
        {"fullScreen", "0"},
        {"SAMIStyle", ""},
        {"SAMILang", ""},
        {"SAMIFilename", ""},
        {"captioningID", ""},
        {"enableErrorDialogs", "0"},
        {"_cx", "12515"},
        {"_cy", "11113"},
    };
}

MediaPlayer::Params pageParamsWith(const MediaPlayer::Params& changes) {
    MediaPlayer::Params params = pageParams();
    for (const auto& [name, value] : changes) {
        for (auto& param : params)
            if (param.first == name) param.second = value;
    }
    return params;
}

PlayerUnderTest::PlayerUnderTest(const MediaPlayer::Params& params)
    : player(std::make_unique<MediaPlayer>(params)) {
    player->resize(420, 420);
    player->show();
    QObject::connect(player.get(), &MediaPlayer::playStateChanged,
                     [this](int state) { states.append(state); });
}

bool PlayerUnderTest::waitForState(int state, int timeoutMs) {
    return QTest::qWaitFor([&] { return player->playState() == state; }, timeoutMs);
}

bool PlayerUnderTest::waitForSettledFailure(int timeoutMs) {
    return QTest::qWaitFor(
        [&] {
            const int s = player->playState();
            return s != 3 && s != 6 && s != 9 && s != 11;
        },
        timeoutMs);
}
