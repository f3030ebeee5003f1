#pragma once

#include <QImage>
#include <QRect>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

struct xcb_connection_t;

class NumberedPictures;

// Watches a picture on the X display from a thread and a connection of its own, two
// milliseconds between looks, until it shows the channel asked for: what the viewer sees, not
// what an engine reports. The channels are told apart by a line across the upper part of the
// picture (a channel's seven colour bars, or moving colours), or by a numbered recording's
// frame shown whole and right (the picture's rectangle against the recording's decode).
class ScreenWatch {
public:
    using Clock = std::chrono::steady_clock;
    enum class Look { ColourBars, MovingColours, NumberedPicture };

    // On $DISPLAY; numbered: the recording that Look::NumberedPicture means, if any.
    explicit ScreenWatch(const NumberedPictures* numbered = nullptr);
    ~ScreenWatch();
    bool ok() const { return connection_ != nullptr; }

    // picture: where the channel's picture lies on the screen. Runs the caller's events while
    // it waits (the players live on the caller's thread); the moment the look was first seen.
    // For Look::MovingColours, numberedArea: where a frame of the numbered recording would
    // show in the same window; a picture that shows one there is not the channel asked for.
    std::optional<Clock::time_point> waitFor(const QRect& picture, Look look, int timeoutMs,
                                             const QRect& numberedArea = {});

private:
    void run();
    bool shows(const QRect& picture, Look look, const QRect& numberedArea);
    // The screen's pixels there (null when they cannot be read).
    QImage grab(const QRect& picture);
    bool showsNumberedPicture(const QRect& picture);
    // Any frame of the numbered recording, whole or not (the moving colours are another's).
    bool showsFrameNumber(const QRect& picture);

    xcb_connection_t* connection_ = nullptr;
    unsigned root_ = 0;
    const NumberedPictures* numbered_ = nullptr;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    bool watching_ = false;
    QRect picture_;
    QRect numberedArea_;
    Look look_ = Look::ColourBars;
    std::optional<Clock::time_point> seen_;
};
