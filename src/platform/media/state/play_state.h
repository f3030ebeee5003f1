#pragma once

// The player object's playState. The numbers are part of the page's contract:
// the page and the main window compare playState against them (3 is playing),
// so they never change. 4 (scanning forward), 5 (scanning backward) and 7
// (waiting) belong to recorded media and never happen with live streams.
enum class PlayState : int {
    Undefined = 0,
    Stopped = 1,
    Paused = 2,
    Playing = 3,  // only while frames are being shown
    Buffering = 6,
    MediaEnded = 8,
    Transitioning = 9,
    Ready = 10,
    Reconnecting = 11,
};
