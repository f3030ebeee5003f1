#include "options/options.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "options/clickable_label.h"
#include "options/system_modal_box.h"
#include "platform/window/colour_key.h"
#include "platform/window/ui_metrics.h"
#include "platform/window/window_drag.h"
#include "platform/window/window_services.h"
#include "player/mainfrm.h"
#include "startup/module1.h"
#include "startup/rules/settings.h"

namespace {

const QColor kChannelPageColour(89, 173, 217);

QCursor handPointer() {
    const QPixmap picture(QStringLiteral(":/images/hand_pointer.png"));
    if (picture.isNull()) return QCursor(Qt::PointingHandCursor);
    return QCursor(picture, 6, 0);  // the fingertip
}

// A tab bitmap by its resource name. Without the artwork a plain tab in the
// page's colour (or a paler one when inactive) keeps the tab visible and
// clickable, since a missing picture would leave only see-through yellow.
QPixmap tabPicture(const char* name, bool active) {
    QPixmap picture(QStringLiteral(":/") + QLatin1String(name));
    if (!picture.isNull()) return picture;
    picture = QPixmap(44, 100);
    picture.fill(Options::keyColour());
    QPainter painter(&picture);
    painter.fillRect(QRect(5, 5, active ? 39 : 37, 91),
                     active ? kChannelPageColour : kChannelPageColour.lighter(140));
    return picture;
}

void fillBackground(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

}  // namespace

Options::Options(mainfrm& main, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint), main_(main), owner_(owner) {
    setWindowTitle(QStringLiteral("软件选项"));
    setFont(songtiFont());
    setFixedSize(twips(8820), twips(5295));
    fillBackground(this, keyColour());
    buildShell();
    buildChannelPage();
}

Options::~Options() = default;

void Options::showModal(mainfrm& main, QWidget* owner) {
    Options window(main, owner);
    window.Form_Load();
    window.exec();
}

void Options::buildShell() {
    CanTopmost = new QLabel(this);
    CanTopmost->setGeometry(twipsRect(660, 0, 8240, 5360));
    CanTopmost->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    CanTopmost->setPixmap(QPixmap(QStringLiteral(":/images/skin.png")));
    fillBackground(CanTopmost, Qt::white);

    const QCursor hand = handPointer();
    Label1 = new ClickableLabel(QStringLiteral("点击访问工作室的软件网站"), CanTopmost);
    Label1->setGeometry(twipsRect(1080, 2880, 3060, 240));
    Label1->setFont(songtiFont(12, true));
    QPalette green = Label1->palette();
    green.setColor(QPalette::WindowText, QColor(0, 128, 0));
    Label1->setPalette(green);
    Label1->setCursor(hand);
    Label1->setToolTip(QStringLiteral("点击访问《Orrindale》"));
    Label1->adjustSize();

    OptionsLabel =
        new QLabel(QStringLiteral("　　感谢你使用“Velmora”软件。欢迎您访问我的网站下载其他软件。"),
                   CanTopmost);
    OptionsLabel->setGeometry(twipsRect(1080, 1680, 5175, 810));
    OptionsLabel->setFont(songtiFont(14.25));
    OptionsLabel->setWordWrap(true);
    OptionsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The page lies over the about page's labels; hiding it shows them.
    Can1 = new QWidget(CanTopmost);
    Can1->setGeometry(twipsRect(600, 220, 6075, 4815));

    Button2 = new ClickableLabel(this);
    Button2->setGeometry(twipsRect(0, 1665, 660, 1500));
    Button1 = new ClickableLabel(this);
    Button1->setGeometry(twipsRect(0, 150, 660, 1500));
    for (ClickableLabel* tab : {Button1, Button2}) {
        tab->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        tab->setCursor(hand);
    }

    // Save and Cancel sit on the skin, so they come after it.
    Command2 = new QPushButton(QStringLiteral("保存"), this);
    Command2->setGeometry(twipsRect(7520, 3840, 975, 495));
    Command1 = new QPushButton(QStringLiteral("取消"), this);
    Command1->setGeometry(twipsRect(7520, 4560, 975, 495));

    dragger_ = new WindowDragger(this);
    dragger_->watch(Can1);
    dragger_->watch(CanTopmost);

    connect(Button1, &ClickableLabel::clicked, this, [this] { Button1_Click(); });
    connect(Button2, &ClickableLabel::clicked, this, [this] { Button2_Click(); });
    connect(Label1, &ClickableLabel::clicked, this, [this] { Label1_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

void Options::Form_Load() {
    fillBackground(Can1, kChannelPageColour);
    Can1->setVisible(true);
    Button1->setPixmap(tabPicture("BUTTON1_CLICK", true));
    Button2->setPixmap(tabPicture("BUTTON2_UNCLICK", false));

    applyColourKeyShape(this, keyColour());
    WindowServices::setStaysOnTop(this, true);

    const QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->geometry().center() - rect().center());
    setWindowModality(Qt::ApplicationModal);
    show();

    optionfrm_datarefresh();

    if (!Module1::ChannelNames.isLoaded() && main_.ReaddataErr) {
        showSystemModalBox(this, QMessageBox::Information, QStringLiteral("尊敬的用户"),
                           QStringLiteral("您好，您当前尚未联网同步数据，部分功能无法正常使用。") +
                               QStringLiteral("\r\n") +
                               QStringLiteral("请点击[同步网络最新数据]按钮进行同步。"));
    }
}

void Options::showTabs(bool channelPage) {
    Button1->setPixmap(tabPicture(channelPage ? "BUTTON1_CLICK" : "BUTTON1_UNCLICK", channelPage));
    Button2->setPixmap(tabPicture(channelPage ? "BUTTON2_UNCLICK" : "BUTTON2_CLICK", !channelPage));
    Can1->setVisible(channelPage);
    // The inactive tab keeps an edge the active one does not: the outline changes.
    applyColourKeyShape(this, keyColour());
    update();
}

void Options::Button1_Click() { showTabs(true); }

void Options::Button2_Click() { showTabs(false); }

void Options::Label1_Click() { WindowServices::openWebAddress(Settings::makerSiteUrl()); }

void Options::Command1_Click() {
    if (commandsHeld_) return;
    reject();
}
