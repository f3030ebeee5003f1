#include "catalogue/readfrm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include "catalogue/catalogue_page.h"
#include "platform/browser/browser_control.h"
#include "platform/window/ui_metrics.h"
#include "platform/window/window_placement.h"
#include "platform/window/window_services.h"

namespace {
constexpr int kBarStepTwips = 150;
constexpr int kBarFullTwips = 5000;
int settledTickMs = 0;
}  // namespace

void Readfrm::setSettledTickIntervalForTests(int ms) { settledTickMs = ms; }

QRect Readfrm::labelLimit() const {
    // The label may take the room up to the bar's right edge, above the bar.
    return QRect(QPoint(0, 0), QPoint(Picture1->geometry().right(), Picture1->y() - 1));
}

Readfrm::Readfrm(BrowserControl& webData, QWidget* owner) : QDialog(owner), webData_(webData) {
    // Fixed single border, a caption, and no minimise, maximise or close box:
    // the window closes itself when its bar is full.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Data Loading . . . . . ."));
    // A screen reader says what the English title means.
    setAccessibleDescription(QStringLiteral("正在载入电视台列表"));
    setFixedSize(twips(5475), twips(2040));
    setFont(songtiFont());
    setWindowModality(Qt::ApplicationModal);

    Image1 = new QLabel(this);
    Image1->setGeometry(twipsRect(240, 120, 720, 720));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Image1->setPixmap(QPixmap(QStringLiteral(":/images/loading.png")));

    Label1 = new QLabel(this);
    Label1->setGeometry(twipsRect(1320, 360, 3735, 375));
    Label1->setFont(songtiFont(15));
    Label1->setAttribute(Qt::WA_TranslucentBackground);

    auto* frame = new QLabel(this);
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setGeometry(twipsRect(240, 1440, 5000, 375));
    Picture1 = frame;

    ProcessNum = new QLabel(Picture1);
    ProcessNum->setScaledContents(true);
    ProcessNum->setPixmap(QPixmap(QStringLiteral(":/images/progress_bar.png")));
    ProcessNum->move(0, 0);

    begindo = new QTimer(this);
    begindo->setInterval(600);
    connect(begindo, &QTimer::timeout, this, &Readfrm::begindo_Timer);
    Timer1 = new QTimer(this);
    Timer1->setInterval(80);
    connect(Timer1, &QTimer::timeout, this, &Readfrm::Timer1_Timer);

    Form_Load();
}

bool Readfrm::load(BrowserControl& webData, QWidget* owner) {
    Readfrm window(webData, owner);
    window.exec();
    return !window.readFailed();
}

void Readfrm::Form_Load() {
    WindowServices::setStaysOnTop(this, true);
    Label1->setText(QStringLiteral("正在连接网络数据库 ……"));
    growLabelToText(Label1, labelLimit());
    processWidth_ = 0;
    ProcessNum->resize(0, twips(310));
    centreOnScreen(this);
}

void Readfrm::showEvent(QShowEvent* event) {
    offerOnlyWindowCommands(this, {});
    QDialog::showEvent(event);
    if (!timersStarted_) {
        timersStarted_ = true;
        begindo->start();
        Timer1->start();
    }
}

void Readfrm::begindo_Timer() {
    begindo->stop();
    // The read waits for the refresh it asked for: reading at once would
    // return the previous load's variables (stale data reported as fresh) or
    // nothing at all. A refresh still running when the bar is full failed.
    connect(&webData_, &BrowserControl::loadFinished, this, &Readfrm::refreshFinished,
            Qt::UniqueConnection);
    waitingForRefresh_ = true;
    if (!webData_.Refresh()) {
        waitingForRefresh_ = false;
        failed_ = true;
        readSettled();
    }
}

void Readfrm::refreshFinished(bool) {
    if (!waitingForRefresh_) return;
    waitingForRefresh_ = false;
    readSettled();
    if (!readCatalogue(webData_)) {
        failed_ = true;
        return;
    }
    Label1->setText(QStringLiteral("正在处理下载中的数据 ……"));
    growLabelToText(Label1, labelLimit());
}

void Readfrm::readSettled() {
    if (settledTickMs > 0) Timer1->setInterval(settledTickMs);
}

void Readfrm::Timer1_Timer() {
    ++ticks_;
    processWidth_ += kBarStepTwips;
    ProcessNum->resize(twips(processWidth_), twips(310));
    if (processWidth_ >= kBarFullTwips) {
        Timer1->stop();
        begindo->stop();
        if (waitingForRefresh_) {
            waitingForRefresh_ = false;
            failed_ = true;
            // The download goes on; once it is in, the next load (a Retry the
            // user presses a few seconds later) takes its text at once.
            webData_.Stop();
        }
        disconnect(&webData_, &BrowserControl::loadFinished, this, &Readfrm::refreshFinished);
        closing_ = true;
        accept();
    }
}

void Readfrm::keyPressEvent(QKeyEvent* event) {
    // No key closes the window early: Esc would end a load half-way.
    event->ignore();
}

void Readfrm::closeEvent(QCloseEvent* event) {
    if (closing_) {
        QDialog::closeEvent(event);
        return;
    }
    event->ignore();
}

void Readfrm::reject() {
    if (closing_) QDialog::reject();
}
