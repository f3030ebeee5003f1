// The program's start-up sequence with a log of the windows it shows and hides.
// The start-up order test copies this program into a fresh program folder (so
// that the program directory is that folder) and reads the log it prints.
//
// The windows that wait for the user are answered as a user would:
// QUORVANE_PROBE_FIRST_RUN picks the first-run choice ("default" or "setup");
// the options window is cancelled and a message box answered with Cancel (OK
// when it has none). QUORVANE_PROBE_PLAYER_PAGE=fail makes writing the player
// page fail.
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <clocale>
#include <cstdio>

#include "catalogue/readfrm.h"
#include "firstrun/firsrfrm.h"
#include "options/options.h"
#include "platform/browser/script_host.h"
#include "player/mainfrm.h"
#include "startup/module1.h"

namespace {

// Notes every window that is shown or hidden, with the main list's size when
// the main window appears.
class WindowLog : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool show = event->type() == QEvent::Show;
        if ((show || event->type() == QEvent::Hide) && !event->spontaneous()) {
            auto* window = qobject_cast<QWidget*>(watched);
            if (window && window->isWindow() && window->windowType() != Qt::ToolTip &&
                window->windowType() != Qt::Popup) {
                QString line = (show ? QStringLiteral("show ") : QStringLiteral("hide ")) +
                               window->windowTitle();
                if (auto* main = qobject_cast<mainfrm*>(window); main && show)
                    line += QStringLiteral(" [%1]").arg(main->Combo1->count());
                std::fputs(line.toUtf8().append('\n').constData(), stdout);
                std::fflush(stdout);
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

void clickLater(QAbstractButton* button) {
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

}  // namespace

int main(int argc, char** argv) {
    // The catalogue script runs in this same program started as its helper.
    script_host::runIfRequested(argc, argv);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // The order of the windows is watched, not the loading window's pace.
    Readfrm::setSettledTickIntervalForTests(5);
    WindowLog log;
    app.installEventFilter(&log);

    const bool setUpNow = qEnvironmentVariable("QUORVANE_PROBE_FIRST_RUN") == "setup";
    // Guarded: a window made later at a freed one's address must still be answered.
    QPointer<QWidget> answered;
    QTimer user;
    user.setInterval(50);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == answered) return;
        answered = modal;
        if (auto* firstRun = qobject_cast<Firsrfrm*>(modal))
            clickLater(setUpNow ? firstRun->Command1 : firstRun->Command2);
        else if (auto* options = qobject_cast<Options*>(modal))
            clickLater(options->Command1);
        else if (auto* box = qobject_cast<QMessageBox*>(modal))
            clickLater(box->button(QMessageBox::Cancel) ? box->button(QMessageBox::Cancel)
                                                        : box->button(QMessageBox::Ok));
    });
    user.start();

    if (qEnvironmentVariable("QUORVANE_PROBE_PLAYER_PAGE") == "fail")
        mainfrm::setPlayerPageWriter([](BrowserControl&) { return false; });
    if (!Module1::Main()) {
        std::fputs("another instance\n", stdout);
        return 2;
    }
    app.removeEventFilter(&log);
    mainfrm* main = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<mainfrm*>(window)) main = found;
    delete main;  // stops its player before the application goes
    return 0;
}
