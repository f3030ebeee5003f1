#include <QThread>
#include <iostream>

#include "browser_test_support.h"
#include "catalogue/catalogue_page.h"

namespace {

const QString scriptPath = "/data.js";

// An endless body, as fast as the loopback gives it, is cut off near the cap,
// and the program's memory stays near the cap too, even when the user
// interface thread is too busy to read the reply for a while (as during the
// start-up pause or a long redraw).
TEST(FetchMemory, EndlessFastBodyIsCutOffNearTheCapWhileTheThreadIsBusy) {
    const qint64 capMiB = 16;
    HttpTestServer server;
    server.respondEndlessly(scriptPath,
                            "var myname = '" + QByteArray(64 * 1024 - 20, 'a') + "';\n");
    for (const int busyMs : {0, 1500}) {
        BrowserControl control;
        control.setSilent(true);
        control.setLimits({});  // the real limits: a 16 MiB cap
        QSignalSpy loads(&control, &BrowserControl::loadFinished);
        process_usage::resetPeakResident();
        const qint64 residentBefore = process_usage::peakResidentMiB();
        const qint64 sentBefore = server.bytesSent(scriptPath);
        ASSERT_TRUE(control.Navigate("about:blank"));
        control.Document()->Write(cataloguePageText(server.url(scriptPath)));
        // Busy: nothing of this thread's event loop runs meanwhile.
        if (busyMs > 0) QThread::msleep(busyMs);
        ASSERT_TRUE(loads.count() > 0 || loads.wait(30000));
        EXPECT_FALSE(loads.at(0).at(0).toBool());
        const qint64 growthMiB = process_usage::peakResidentMiB() - residentBefore;
        const qint64 sentMiB = (server.bytesSent(scriptPath) - sentBefore) / (1024 * 1024);
        std::cout << "[ info ] busy " << busyMs << " ms: server sent " << sentMiB
                  << " MiB, program peak grew " << growthMiB << " MiB\n";
        // The body itself, a second copy while it is cut off, and what the
        // kernel and Qt hold in flight.
        EXPECT_LE(growthMiB, 3 * capMiB);
        EXPECT_LE(sentMiB, 2 * capMiB);
    }
}

}  // namespace
