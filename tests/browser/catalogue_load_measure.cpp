#include <QElapsedTimer>
#include <QTimer>
#include <iostream>

#include "browser_test_support.h"

namespace {

// Loads a catalogue of 100 000 channels and checks it arrives whole. It also
// prints the longest time the user interface thread went without serving its
// event loop, measured by a 1 ms timer; that is a measurement, not asserted.
using CatalogueLoad = BrowserFixture;

TEST_F(CatalogueLoad, HundredThousandChannelsArriveWhole) {
    const int channels = 100000;
    QStringList names{QString::fromUtf8("频道列表")}, urls{"0"};
    for (int i = 1; i <= channels; ++i) {
        names.append(QString::fromUtf8("测试频道%1台").arg(i));
        urls.append(QStringLiteral("http://203.0.113.7:8080/live/channel%1/index.m3u8").arg(i));
    }
    const QString myname = names.join(','), myurl = urls.join(',');
    const QByteArray body =
        gbEncoded("var myname=\"" + myname + "\";\r\nvar myurl=\"" + myurl + "\";\r\n");
    server.respond("/data.js", 200, {{"Content-Type", "application/x-javascript"}}, body);
    control->setLimits({});  // the real limits

    qint64 longestGapMs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout,
                     [&] { longestGapMs = std::max(longestGapMs, sinceTick.restart()); });
    QElapsedTimer total;
    total.start();
    sinceTick.start();
    ticker.start();
    QElapsedTimer writeCall;
    writeCall.start();
    writeCataloguePage(server.url("/data.js"));
    ASSERT_TRUE(control->Refresh());
    const qint64 writeMs = writeCall.elapsed();
    ASSERT_EQ(waitForLoad(), std::optional(true));
    ticker.stop();
    const qint64 totalMs = total.elapsed();
    QElapsedTimer readCall;
    readCall.start();
    const auto readNames = script("myname");
    const qint64 readMs = readCall.elapsed();
    ASSERT_EQ(readNames, myname);
    EXPECT_EQ(script("myurl"), myurl);
    std::cout << "[ info ] " << channels << " channels, " << body.size() / 1024 << " KiB: load "
              << totalMs << " ms, longest UI-thread gap " << longestGapMs << " ms, Write+Refresh "
              << writeMs << " ms, reading myname " << readMs << " ms\n";
}

}  // namespace
