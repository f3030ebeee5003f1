#pragma once

#include <QString>
#include <QtGlobal>

// The player's volume, wherever it is set from (the page's PARAM, the control
// bar, the keys, the wheel): one range, one step, one readout.
namespace player_volume {

inline constexpr int kLowest = 0;
inline constexpr int kHighest = 100;  // the engine's own level: louder distorts
inline constexpr int kStep = 5;       // one key press or one notch of the wheel

inline int held(int volume) { return qBound(kLowest, volume, kHighest); }

// Shown over the picture after a change: muted says so whatever the level.
inline QString readout(int volume, bool muted) {
    return muted ? QStringLiteral("静音") : QStringLiteral("音量 %1").arg(volume);
}

}  // namespace player_volume
