#pragma once

#include <QString>

// What the status line over the picture tells the viewer, as a value: the
// widgets turn it into text (status_text.h).
struct PlaybackStatus {
    enum class Kind {
        None,  // nothing to tell: the line is hidden
        Connecting,
        Buffering,        // percent says how far
        AwaitingPicture,  // the cache is full, the decoder waits for a key frame
        Reconnecting,
        CannotPlay,
        TimedOut,
        Unsupported,  // the address is not a network stream
        Ended,
        NoEngine,
        AudioOnly,  // playing, but the channel sends no picture
        Waiting,    // it played, and the picture waits for the network to bring more
    };

    Kind kind = Kind::None;
    int percent = 0;     // 0..100, Buffering only
    int minutes = 0;     // Reconnecting: whole minutes since the channel went down
    QString title = {};  // AudioOnly: what the station says it plays now ("" when it says nothing)

    friend bool operator==(const PlaybackStatus&, const PlaybackStatus&) = default;
};
