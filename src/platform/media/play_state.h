#pragma once

// The player object's playState, numbered as the embedded player control's
// public API numbers its states (a page script compares against these
// numbers). 4 scan forward, 5 scan reverse and 7 waiting never happen here.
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
