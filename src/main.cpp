#include <QApplication>
#include <QToolTip>
#include <clocale>

#include "platform/browser/script_host.h"
#include "platform/media/engine/freed_memory.h"
#include "platform/media/picture/render_surface.h"
#include "platform/window/ui_metrics.h"
#include "startup/exit_guard.h"
#include "startup/module1.h"
#include "startup/qt_translations.h"
#include "startup/rules/session_platform.h"

int main(int argc, char** argv) {
    // Before anything else: this may be the catalogue script's helper process.
    script_host::runIfRequested(argc, argv);
    limitThreadHeaps();
    chooseQtPlatformForSession();
    // Where the program draws the picture itself (Wayland), its GL surface
    // must keep its context when the picture goes full screen and back.
    if (pictureIsDrawnByTheProgram()) QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // libmpv refuses to start under a non-C numeric locale (zh_CN.UTF-8 is
    // our users' locale); Qt has just set the locale from the environment.
    std::setlocale(LC_NUMERIC, "C");
    installQtChineseTranslations();
    // Tooltips are drawn in the windows' face too.
    QToolTip::setFont(songtiFont());
    if (!Module1::Main()) return 0;
    const int exitCode = app.exec();
    exit_guard::arm(exitCode);
    return exitCode;
}
