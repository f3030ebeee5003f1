#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSignalSpy>
#include <QString>
#include <memory>

#include "fixtures/http_test_server.h"
#include "platform/browser/browser_control.h"

// Text in the catalogue's own encoding.
QByteArray gbEncoded(const QString& text);

// What this process uses, from the kernel's own accounts.
namespace process_usage {
// Starts a new peak: the peak resident size is set back to the present one.
void resetPeakResident();
// The peak resident size since the last reset, in MiB.
qint64 peakResidentMiB();
// The largest peak resident size of any child process already ended, in MiB.
qint64 childrenPeakResidentMiB();
// The processes this one started that are still there (zombies included).
QList<int> childProcesses();
}  // namespace process_usage

// A server, a browser control with short limits, and a watch on its loads.
class BrowserFixture : public ::testing::Test {
protected:
    BrowserFixture();

    // Navigates to a blank page and writes the catalogue page for this address.
    void writeCataloguePage(const QString& scriptAddress);
    // Waits (generously) for the next loadFinished; returns its ok, or nothing on time-out.
    std::optional<bool> waitForLoad();
    std::optional<QString> script(const QString& name) const;

    HttpTestServer server;
    std::unique_ptr<BrowserControl> control;
    std::unique_ptr<QSignalSpy> loads;
    qsizetype loadsSeen = 0;
};
