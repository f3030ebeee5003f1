#include "startup/module1.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>

#include "firstrun/firsrfrm.h"
#include "player/mainfrm.h"
#include "startup/rules/single_instance.h"
#include "startup/rules/startup_rules.h"
#include "startup/rules/subscription_location.h"
#include "subscriptions/save_temp_file.h"

namespace {

// A later start asked for the program: the main window comes back restored
// and in front. Until start-up has shown it, what start-up shows meanwhile
// (the first-run, loading or options window, a prompt) is the program's
// window, and that one comes to the front instead; so does a window that is
// open over the main window.
void bringToFront(QWidget* main) {
    if (main && main->isVisible()) {
        if (main->isMinimized()) main->setWindowState(main->windowState() & ~Qt::WindowMinimized);
        main->show();
        main->raise();
        main->activateWindow();
    }
    if (QWidget* over = QApplication::activeModalWidget()) {
        over->raise();
        over->activateWindow();
    }
}

}  // namespace

namespace Module1 {

QString AppDir;
QString DataDir;
ChannelList ChannelNames;
ChannelList ChannelUrls;

bool Main() {
    // Held until the process ends; the kernel releases it even after a crash.
    static SingleInstanceLock instanceLock(QCoreApplication::applicationFilePath());
    if (!instanceLock.acquired()) return false;

    AppDir = appDirFrom(QCoreApplication::applicationDirPath());
    DataDir = subscriptionFolderFor(
        AppDir, QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
        QStringLiteral(QUORVANE_INSTALLED_BINDIR));
    // A save killed half-way (the program was killed, the machine went down)
    // left its unfinished copy beside tv.dat; nothing else would ever remove it.
    removeAbandonedSaves(subscriptionFilePath(DataDir));

    // The main window is the program's only long-lived window; closing it
    // ends the program, and deleting it then stops the player cleanly.
    auto* main = new mainfrm;
    main->setAttribute(Qt::WA_DeleteOnClose);
    instanceLock.onShowRequested([window = QPointer<mainfrm>(main)] { bringToFront(window); });

    // Give the catalogue page its head start before anything is shown. The
    // wait serves the network and the window system but no user input.
    QEventLoop headStart;
    QTimer::singleShot(1000, &headStart, &QEventLoop::quit);
    headStart.exec(QEventLoop::ExcludeUserInputEvents);

    bool firstRun = false;
    if (isFirstRun(DataDir, AppDir)) {
        firstRun = true;
        Firsrfrm::showModal(*main);
    }
    if (!firstRun) main->InitList();

    main->show();
    return true;
}

}  // namespace Module1
