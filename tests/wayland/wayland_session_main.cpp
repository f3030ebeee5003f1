#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdio>

#include "platform/browser/script_host.h"
#include "startup/qt_translations.h"
#include "startup/rules/session_platform.h"
#include "wayland_session_test_support.h"

// A Wayland desktop session of the test's own, with XWayland or without
// (QUORVANE_TEST_SESSION=xwayland or wayland), in which the program starts as it starts for
// its users: it chooses its Qt platform from the session.
int main(int argc, char** argv) {
    // The catalogue's script runs in a helper process: this executable again.
    script_host::runIfRequested(argc, argv);
    const bool withXWayland = qgetenv("QUORVANE_TEST_SESSION") == "xwayland";
    WestonSession session(withXWayland);
    if (!session.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(session.errorString()));
        return 1;
    }
    westonSession = &session;
    chooseQtPlatformForSession();
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int result = 1;
    {
        QApplication app(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        installQtChineseTranslations();
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
        stopLiveStation();
    }
    westonSession = nullptr;
    return result;
}
