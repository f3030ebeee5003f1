#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A client that stays joined to a live MPEG-TS-over-HTTP stream and notes, on its own thread,
// when each video key frame begins and when its last packet has arrived (the next video
// picture begins). A player that joins the stream at some moment can show no picture before
// the first key frame that begins after it joined has arrived whole: that is the floor of a
// switch onto the stream.
class KeyFrameWatcher {
public:
    using Clock = std::chrono::steady_clock;

    explicit KeyFrameWatcher(const QString& url);  // http://127.0.0.1:<port>/<path>
    ~KeyFrameWatcher();

    bool ok() const { return ok_; }
    // The arrival of the first key frame that began at or after the moment; nothing when none
    // has arrived whole yet.
    std::optional<Clock::time_point> keyFrameCompleteAfter(Clock::time_point joined) const;
    int keyFramesSeen() const;

private:
    void run(int port, std::string path);
    void parse(const unsigned char* packet, Clock::time_point at);

    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> socket_{-1};
    bool ok_ = false;
    // Program tables, then the stream.
    int pmtPid_ = -1;
    int videoPid_ = -1;
    bool inKeyFrame_ = false;
    Clock::time_point keyFrameBegan_;
    mutable std::mutex mutex_;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> keyFrames_;  // began, complete
};
