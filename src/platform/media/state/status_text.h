#pragma once

#include <QString>

#include "platform/media/state/playback_status.h"

// The status line's words for what the player is doing ("" for none).
QString statusText(const PlaybackStatus& status);
