#include "player/mainfrm.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QStringListModel>
#include <QToolButton>

#include "catalogue/catalogue_load.h"
#include "catalogue/catalogue_page.h"
#include "catalogue/rules/channel_order.h"
#include "options/options.h"
#include "options/rules/channel_name_model.h"
#include "platform/browser/browser_control.h"
#include "platform/media/engine/freed_memory.h"
#include "platform/media/picture/picture_area.h"
#include "platform/media/picture/status_overlay.h"
#include "platform/media/player/media_player.h"
#include "platform/window/away_from_windows.h"
#include "platform/window/focus_mark.h"
#include "platform/window/ui_metrics.h"
#include "platform/window/window_placement.h"
#include "platform/window/window_services.h"
#include "player/channel_combo.h"
#include "player/channel_combo_accessible.h"
#include "player/player_page.h"
#include "player/remote_control.h"
#include "player/rules/main_list.h"
#include "player/rules/volume_memory.h"
#include "startup/module1.h"
#include "startup/rules/settings.h"
#include "startup/rules/startup_rules.h"

namespace {

QPushButton* pictureButton(QWidget* parent, const QRect& geometry, const QString& picture,
                           const QString& tooltip, const QString& name) {
    auto* button = new QPushButton(parent);
    button->setGeometry(geometry);
    button->setIcon(QIcon(picture));
    button->setIconSize(geometry.size() - QSize(6, 6));
    button->setToolTip(tooltip);
    // A screen reader names a button by its caption; a picture has none. A
    // tooltip that is a hint rather than a name is read as the description.
    button->setAccessibleName(name);
    if (name != tooltip) button->setAccessibleDescription(tooltip);
    return button;
}

// Over the picture while the channel list is empty because its load was given up.
const QString kListNotLoaded = QStringLiteral("未能载入电视台列表，请点击“刷新电视台列表”重试。");

mainfrm::PlayerPageWriter playerPageWriter = &writePlayerPage;

}  // namespace

void mainfrm::setPlayerPageWriter(PlayerPageWriter writer) {
    playerPageWriter = writer ? writer : &writePlayerPage;
}

mainfrm::mainfrm(QWidget* parent) : QWidget(parent) {
    // Fixed single border with a minimise box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Quorvane  内部测试版本"));
    setWindowIcon(QIcon(QStringLiteral(":/images/app_icon.png")));
    setFixedSize(twips(6375), twips(6405));
    setFont(songtiFont());

    WebBrowser = new BrowserControl(this);
    WebBrowser->setGeometry(twipsRect(0, 0, 6360, 6375));
    WebBrowser->setFocusPolicy(Qt::StrongFocus);

    // The catalogue page lives outside the visible area.
    WebData = new BrowserControl(this);
    WebData->setGeometry(twipsRect(-20000, 5760, 495, 375));
    WebData->hide();

    Command1 = pictureButton(
        this, twipsRect(2640, 5780, 550, 550), QStringLiteral(":/images/fullscreen.png"),
        QStringLiteral("全屏之后，可以按ESC退出全屏。"), QStringLiteral("全屏"));
    Command2 =
        pictureButton(this, twipsRect(3240, 5780, 550, 550), QStringLiteral(":/images/options.png"),
                      QStringLiteral("软件选项"), QStringLiteral("软件选项"));

    Command3 = new QPushButton(QStringLiteral("刷新电视台列表"), this);
    Command3->setGeometry(twipsRect(4245, 5740, 1560, 250));

    Combo1 = new QComboBox(this);
    // Before anything about the box reaches a screen reader: Qt keeps the
    // first interface it made for it.
    ChannelComboAccessible::install(Combo1);
    Combo1->setGeometry(twipsRect(4245, 6050, 1575, 300));
    Combo1->setEditable(false);
    // The list is filled from a model in one go; measuring 100 000 entries
    // for the width, or laying them out one by one, would stall the window.
    makeChannelCombo(Combo1);
    Combo1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Combo1->setMinimumContentsLength(4);
    Combo1->setMaxVisibleItems(20);
    Combo1->setAccessibleName(QStringLiteral("电视台列表"));
    Combo1->view()->setAccessibleName(Combo1->accessibleName());

    Istop = new QToolButton(this);
    Istop->setGeometry(twipsRect(5940, 5980, 360, 360));
    Istop->setCheckable(true);
    QIcon pin;
    pin.addFile(QStringLiteral(":/images/pin.png"), {}, QIcon::Normal, QIcon::Off);
    pin.addFile(QStringLiteral(":/images/pin_pressed.png"), {}, QIcon::Normal, QIcon::On);
    Istop->setIcon(pin);
    Istop->setIconSize(Istop->size() - QSize(4, 4));
    Istop->setToolTip(QStringLiteral("窗体置顶"));
    Istop->setAccessibleName(Istop->toolTip());

    for (QWidget* control : {static_cast<QWidget*>(Command1), static_cast<QWidget*>(Command2),
                             static_cast<QWidget*>(Command3), static_cast<QWidget*>(Combo1),
                             static_cast<QWidget*>(Istop)})
        control->raise();
    FocusMark::follow(this);

    connect(Combo1, qOverload<int>(&QComboBox::activated), this, [this] { Combo1_Click(); });
    // Stepping through the list names a channel before it opens: the picture of the one that
    // plays (or of one passed over) never shows under that name.
    connect(Combo1, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (MediaPlayer* player = pagePlayer(*WebBrowser))
            player->setAnotherNameShown(index >= 0 && Combo1->itemText(index) != pickedName_);
    });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Istop, &QToolButton::clicked, this, [this] { Istop_Click(); });

    Form_Load();
    takeFocusInThePicture();
    // After the page: the keys and the kept volume work on its player.
    new RemoteControl(*this, volumeSettingsPath());
}

void mainfrm::takeFocusInThePicture() {
    MediaPlayer* player = pagePlayer(*WebBrowser);
    if (!player) return;
    // The browser is no focus stop of its own: its focus is the picture's,
    // where the TV keys and Esc work, and the window opens with it there.
    QWidget* picture = player->pictureWidget();
    WebBrowser->setFocusProxy(picture);
    // Framed inside its edges, and only while the keys are used: the frame
    // would lie over the picture, which fills the window to its top and left.
    FocusMark::setReach(picture, QMargins(0, 0, 0, 0));
    FocusMark::onlyWhileTheKeyboardIsUsed(picture);
    QWidget::setTabOrder(picture, Command1);
    QWidget::setTabOrder(Command1, Command2);
    QWidget::setTabOrder(Command2, Command3);
    QWidget::setTabOrder(Command3, Combo1);
    QWidget::setTabOrder(Combo1, Istop);
    WebBrowser->setFocus();
    // Back from full screen the keys go on where they were: Qt had moved the
    // window's focus to the next control when the picture left.
    connect(player, &MediaPlayer::fullScreenChanged, this, [this](bool on) {
        if (!on) WebBrowser->setFocus();
    });
}

void mainfrm::showHintOverThePicture(const QString& hint) {
    MediaPlayer* player = pagePlayer(*WebBrowser);
    auto* picture = player ? qobject_cast<PictureArea*>(player->pictureWidget()) : nullptr;
    if (!picture || (hint.isEmpty() && !hintShown_)) return;
    hintShown_ = !hint.isEmpty();
    // The status line carries it; the player's own status replaces it as soon
    // as there is one (a channel picked), and no hint gives the line back.
    picture->overlay()->showStatus(hint.isEmpty() ? player->statusText() : hint);
}

mainfrm::~mainfrm() = default;

void mainfrm::Form_Load() {
    // No failure handling of its own: a failing step ends the handler there.
    if (!playerPageWriter(*WebBrowser)) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    move(screen ? screen->availableGeometry().topLeft() : QPoint(0, 0));
    startCataloguePage(*WebData, Settings::catalogueAddress());
}

void mainfrm::InitList() {
    ReaddataErr = !loadCatalogueWithRetry(*WebData, this, RetryPromptModality::OwnerModal);
    // Cancelled: the list keeps what it showed before; an empty one says why.
    if (!ReaddataErr) {
        datafresh();
    } else if (Combo1->count() == 0) {
        showHintOverThePicture(kListNotLoaded);
    }
}

void mainfrm::datafresh() {
    // tv.dat may list millions of lines: it is read away from the window.
    std::vector<ChannelEntry> entries;
    const QString path = subscriptionFileToRead(Module1::DataDir, Module1::AppDir);
    runAwayFromTheWindows([&entries, &path] {
        const CountedSelection selection =
            readCountedSelection(path, Module1::ChannelNames.boundForSubscriptions());
        entries = mainListChannelEntries(Module1::ChannelNames, selection);
    });
    static_cast<ChannelNameModel*>(Combo1->model())->fillEntries(std::move(entries));
    Combo1->setCurrentIndex(-1);
    fitPopupToLongestNames(Combo1);
    showHintOverThePicture({});
    // Downloading, running, splitting and ordering a catalogue freed several
    // times what its lists keep (a catalogue of 100 000 channels left 7 MB
    // resident in the allocator's free blocks).
    returnFreedMemoryToTheSystem();
}

void mainfrm::datafreshAfterSave() {
    datafresh();
    // Only shown as the selection: the channel is not opened again.
    if (!pickedName_.isEmpty()) Combo1->setCurrentIndex(Combo1->findText(pickedName_));
}

void mainfrm::Combo1_Click() {
    pickedName_ = Combo1->currentText();
    playByName(*WebBrowser, pickedName_);
}

void mainfrm::Command1_Click() { fullScreenIfPlaying(*WebBrowser); }

void mainfrm::Command2_Click() { Options::showModal(*this, this); }

void mainfrm::Command3_Click() {
    InitList();
    // The refreshed list opens by itself once this handler has returned.
    QMetaObject::invokeMethod(Combo1, &QComboBox::showPopup, Qt::QueuedConnection);
    WebBrowser->setFocus();
}

void mainfrm::showEvent(QShowEvent* event) {
    offerOwnCommands();
    QWidget::showEvent(event);
}

void mainfrm::offerOwnCommands() {
    // A minimise box and no maximise box.
    offerOnlyWindowCommands(this, {.minimise = true, .close = true});
}

void mainfrm::Istop_Click() {
    IsTopmost = !IsTopmost;
    WindowServices::setStaysOnTop(this, IsTopmost);
    offerOwnCommands();  // a change of the window's flags wrote Qt's own hints again
    Istop->setChecked(IsTopmost);
    Istop->setToolTip(IsTopmost ? QStringLiteral("取消置顶") : QStringLiteral("窗体置顶"));
    Istop->setAccessibleName(Istop->toolTip());
    WebBrowser->setFocus();
    // The focus has gone to the picture, so a screen reader would not hear
    // the pin's new state: the picture says it.
    if (MediaPlayer* player = pagePlayer(*WebBrowser))
        player->showNotice(IsTopmost ? QStringLiteral("窗体已置顶") : QStringLiteral("已取消置顶"),
                           1500);
}
