/*
 * Grabs pixels from the X root window on a worker thread and decides whether a wanted picture is
 * showing. waitFor posts one request under mutex_ and wakes the worker, then keeps the caller's
 * events running. The worker in run tests the screen until the look appears, stamps the time in
 * seen_ and clears watching_, which is how waitFor learns of the answer. The request, seen_ and
 * both flags are shared under mutex_, and the screen is read with it released.
 */
#include "screen_watch.h"

#include <xcb/xcb.h>

#include <QColor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QTimer>
#include <cstdlib>

#include "fixtures/frame_number.h"
#include "numbered_pictures.h"

namespace {

// The 75 % colour bars, left to right: grey, yellow, cyan, green, magenta, red, blue.
constexpr bool kBarLit[7][3] = {{1, 1, 1}, {1, 1, 0}, {0, 1, 1}, {0, 1, 0},
                                {1, 0, 1}, {1, 0, 0}, {0, 0, 1}};

}  // namespace

ScreenWatch::ScreenWatch(const NumberedPictures* numbered) : numbered_(numbered) {
    int screen = 0;
    connection_ = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        // A null connection_ makes ok() false. No thread is started then, so waitFor runs to its
        // timeout and returns nothing.
        connection_ = nullptr;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screen && it.rem; ++i) xcb_screen_next(&it);
    root_ = it.data->root;
    // Started last, because run reads connection_ and root_ without a lock.
    thread_ = std::thread(&ScreenWatch::run, this);
}

ScreenWatch::~ScreenWatch() {
    {
        // Setting stop_ under the mutex keeps the worker from missing the wake-up between testing
        // its condition and going to sleep.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Join before disconnecting: the worker may still be in the middle of a look that uses the
    // connection.
    if (thread_.joinable()) thread_.join();
    if (connection_) xcb_disconnect(connection_);
}

QImage ScreenWatch::grab(const QRect& picture) {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(picture.x()),
                      int16_t(picture.y()), uint16_t(picture.width()), uint16_t(picture.height()),
                      ~0u),
        nullptr);
    if (!reply) return {};
    QImage seen;
    // Only replies with at least four bytes per pixel are accepted; otherwise the image stays null
    // and callers take it as not seen.
    if (xcb_get_image_data_length(reply) >= 4 * picture.width() * picture.height())
        seen = QImage(xcb_get_image_data(reply), picture.width(), picture.height(),
                      4 * picture.width(), QImage::Format_RGB32)
                   .copy();
    std::free(reply);
    return seen;
}

bool ScreenWatch::showsNumberedPicture(const QRect& picture) {
    if (!numbered_) return false;
    const QImage seen = grab(picture);
    return !seen.isNull() && numbered_->isExact(seen);
}

bool ScreenWatch::shows(const QRect& picture, Look look, const QRect& numberedArea) {
    if (look == Look::NumberedPicture) return showsNumberedPicture(picture);
    // A line at a quarter of the picture's height, through the bars' upper part.
    const int y = picture.y() + picture.height() / 4;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(picture.x()),
                      int16_t(y), uint16_t(picture.width()), 1, ~0u),
        nullptr);
    if (!reply) return false;
    const uint8_t* bgrx = xcb_get_image_data(reply);
    const int n = picture.width();
    auto pixel = [&](int x) { return QColor(bgrx[4 * x + 2], bgrx[4 * x + 1], bgrx[4 * x]); };
    bool bars = xcb_get_image_data_length(reply) >= 4 * n;
    for (int bar = 0; bar < 7 && bars; ++bar) {
        // Samples the middle of each bar: with n = 1400 the bars are 200 wide and the samples fall
        // at 100, 300, up to 1300.
        const QColor c = pixel((2 * bar + 1) * n / 14);
        const int channel[3] = {c.red(), c.green(), c.blue()};
        // A lit channel must reach 140 and an unlit one stay at 70 or below; values between fail
        // either way. A 75 % level is about 191 of 255.
        for (int k = 0; k < 3; ++k)
            if (kBarLit[bar][k] ? channel[k] < 140 : channel[k] > 70) bars = false;
    }
    double saturation = 0, value = 0;
    for (int x = 0; x < n; ++x) {
        const QColor c = pixel(x);
        saturation += c.hsvSaturationF();
        value += c.valueF();
    }
    std::free(reply);
    if (look == Look::ColourBars) return bars;
    // Moving colours are recognised by exclusion: not the bars, and on average neither grey nor
    // dark. Black fails on value, white on saturation. The numbered area is tested last because it
    // costs another grab.
    return !bars && saturation / n > 0.15 && value / n > 0.15 &&
           (numberedArea.isEmpty() || !showsFrameNumber(numberedArea));
}

bool ScreenWatch::showsFrameNumber(const QRect& picture) {
    if (!numbered_) return false;
    const QImage seen = grab(picture);
    return !seen.isNull() && frameNumberIn(seen) >= 0;
}

void ScreenWatch::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        wake_.wait(lock, [this] { return stop_ || watching_; });
        while (watching_ && !stop_) {
            // Copied under the lock, since waitFor may write a new request while the look runs
            // unlocked.
            const QRect picture = picture_;
            const Look look = look_;
            const QRect numberedArea = numberedArea_;
            lock.unlock();
            const bool seen = shows(picture, look, numberedArea);
            // Taken before the lock is requested again, so waiting for the mutex does not delay
            // the reported time.
            const Clock::time_point at = Clock::now();
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            lock.lock();
            // waitFor may have timed out during the look; with watching_ cleared the result is
            // dropped.
            if (seen && watching_) {
                seen_ = at;
                watching_ = false;
            }
        }
    }
}

std::optional<ScreenWatch::Clock::time_point> ScreenWatch::waitFor(const QRect& picture, Look look,
                                                                   int timeoutMs,
                                                                   const QRect& numberedArea) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        picture_ = picture;
        numberedArea_ = numberedArea;
        look_ = look;
        // Clears the previous answer, which a timeout would otherwise return.
        seen_.reset();
        watching_ = true;
    }
    wake_.notify_all();
    // The caller's events run meanwhile; a millisecond timer looks for the answer.
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    // Polling only decides when the loop ends; the returned time is the worker's own, so a late
    // tick does not distort it.
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!watching_ || clock.elapsed() >= timeoutMs) loop.quit();
    });
    poll.start(1);
    loop.exec();
    std::lock_guard<std::mutex> lock(mutex_);
    // After a timeout this sends the worker back to waiting. An answer stored between the last
    // tick and this lock is still returned.
    watching_ = false;
    return seen_;
}
