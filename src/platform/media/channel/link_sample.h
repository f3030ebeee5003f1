#pragma once

#include <QVariant>

// What an engine's buffer and network reading are doing, as libmpv's
// demuxer-cache-state tells it.
struct LinkSample {
    bool readerIdle = false;  // the buffer is as full as it is kept
    bool underrun = false;    // the player wanted data the buffer did not have
    double bufferedSeconds = 0;
    double inputBytesPerSecond = 0;
    double readerSeconds = -1;  // where playback takes packets from the buffer (-1: none)
};

// The property engines read it from, and the reading of its value.
inline constexpr const char* kLinkSampleProperty = "demuxer-cache-state";
LinkSample linkSampleOf(const QVariantMap& state);
