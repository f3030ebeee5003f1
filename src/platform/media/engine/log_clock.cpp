/*
 * Starts one process-wide timer on the first call and returns fractional milliseconds since.
 */
#include "platform/media/engine/log_clock.h"

#include <QElapsedTimer>

double logClockMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return double(clock.nsecsElapsed()) / 1e6;
}
