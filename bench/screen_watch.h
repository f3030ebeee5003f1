#pragma once

#include <QRect>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

struct xcb_connection_t;

// Watches a picture on the X display from a thread and a connection of its own, two
// milliseconds between looks, until it shows the channel asked for: what the viewer sees, not
// what an engine reports. The channels are told apart by a line across the upper part of the
// picture: the MPEG-TS channel's seven colour bars, or the HLS channel's moving colours.
class ScreenWatch {
public:
    using Clock = std::chrono::steady_clock;
    enum class Look { ColourBars, MovingColours };

    ScreenWatch();  // on $DISPLAY
    ~ScreenWatch();
    bool ok() const { return connection_ != nullptr; }

    // picture: where the channel's picture lies on the screen. Runs the caller's events while
    // it waits (the players live on the caller's thread); the moment the look was first seen.
    std::optional<Clock::time_point> waitFor(const QRect& picture, Look look, int timeoutMs);

private:
    void run();
    bool shows(const QRect& picture, Look look);

    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool watching_ = false;
    QRect picture_;
    Look look_ = Look::ColourBars;
    std::optional<Clock::time_point> seen_;
};
