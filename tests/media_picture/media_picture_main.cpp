#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <clocale>
#include <cstdio>

#include "player_test_support.h"

// The picture needs a real display: a virtual X display of this run's own, whatever DISPLAY
// the run was started with.
int main(int argc, char** argv) {
    QProcess xvfb;
    // QUORVANE_TEST_XVFB_ARGS: more arguments for the display (a test of a display without
    // some extension).
    const QStringList more =
        qEnvironmentVariable("QUORVANE_TEST_XVFB_ARGS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    xvfb.start(QStringLiteral("Xvfb"),
               QStringList{"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                           "-br", "-noreset"} +
                   more);
    QByteArray display;
    while (xvfb.waitForReadyRead(20000)) {
        display += xvfb.readAllStandardOutput();
        if (display.contains('\n')) break;
    }
    if (!display.contains('\n')) {
        std::fprintf(stderr, "Xvfb did not start (scripts/install-deps)\n");
        return 1;
    }
    qputenv("DISPLAY", ":" + display.trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 1;
    {
        QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // as the program does
        QApplication app(argc, argv);
        // libmpv refuses a non-C numeric locale; the tests run under zh_CN.UTF-8.
        std::setlocale(LC_NUMERIC, "C");
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        stopStation();
    }
    if (xvfb.state() == QProcess::NotRunning)
        std::fprintf(stderr, "Xvfb ended during the run: %s\n",
                     xvfb.readAllStandardError().constData());
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return result;
}
