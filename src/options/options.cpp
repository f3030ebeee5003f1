#include "options/options.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include "catalogue/catalogue_load.h"
#include "options/clickable_label.h"
#include "options/system_modal_box.h"
#include "platform/window/away_from_windows.h"
#include "platform/window/browser_launch.h"
#include "platform/window/colour_key.h"
#include "platform/window/focus_mark.h"
#include "platform/window/text_block_label.h"
#include "platform/window/ui_metrics.h"
#include "platform/window/uniform_list_view.h"
#include "platform/window/window_drag.h"
#include "platform/window/window_services.h"
#include "startup/main_window_members.h"
#include "startup/module1.h"
#include "startup/rules/settings.h"
#include "startup/rules/startup_rules.h"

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
QImage tabPicture(const char* name, bool active) {
    QImage picture(QStringLiteral(":/") + QLatin1String(name));
    if (!picture.isNull()) return picture;
    picture = QImage(44, 100, QImage::Format_RGB32);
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

// Holds off the window's other commands while one runs: a modal box or the
// loading window it opens runs events, and a second click must not start a
// second command in the middle of the first.
class CommandHold {
public:
    explicit CommandHold(bool& held) : held_(held) { held_ = true; }
    ~CommandHold() { held_ = false; }
    CommandHold(const CommandHold&) = delete;
    CommandHold& operator=(const CommandHold&) = delete;

private:
    bool& held_;
};

UniformListView* channelList(QWidget* page, const QRect& geometry, QAbstractItemModel* model) {
    // Rows of one height and nothing kept per row: a million channels, or one
    // channel listed millions of times, lay out at once.
    auto* list = new UniformListView(page);
    list->setGeometry(geometry);
    list->setModel(model);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The skin fixes the lists' white, so it fixes their text and their
    // selection too: a dark palette's light text on that white, or a pale
    // selection under white text, could not be read.
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, QColor(254, 254, 254));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(96, 96, 96));
    palette.setColor(QPalette::Highlight, QColor(0, 66, 140));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    list->setPalette(palette);
    return list;
}

QPushButton* arrowButton(QWidget* page, const QRect& geometry, const QString& caption,
                         const QString& tooltip) {
    auto* button = new QPushButton(caption, page);
    button->setGeometry(geometry);
    button->setToolTip(tooltip);
    // A screen reader would read the caption as "minus greater-than".
    button->setAccessibleName(tooltip);
    return button;
}

}  // namespace

Options::Options(MainWindowMembers& main, QWidget* owner)
    : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint), main_(main), owner_(owner) {
    setWindowTitle(QStringLiteral("软件选项"));
    setFont(songtiFont());
    setFixedSize(twips(8820), twips(5295));
    prepareColourKeyWindow(this);
    buildShell();
    buildChannelPage();
    FocusMark::follow(this);
}

Options::~Options() = default;

void Options::showModal(MainWindowMembers& main, QWidget* owner) {
    Options window(main, owner);
    window.Form_Load();
    window.exec();
}

void Options::buildShell() {
    CanTopmost = new KeyedPictureLabel(this);
    CanTopmost->setGeometry(twipsRect(660, 0, 8240, 5360));
    CanTopmost->setKeyedPicture(QImage(QStringLiteral(":/images/skin.png")), keyColour());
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
    Label1->setAccessibleDescription(Label1->toolTip());
    Label1->setAccessibleRole(QAccessible::Link);
    Label1->setFocusPolicy(Qt::StrongFocus);
    Label1->adjustSize();

    OptionsLabel = new TextBlockLabel(
        QStringLiteral("　　感谢你使用“Velmora”软件。欢迎您访问我的网站下载其他软件。"),
        CanTopmost);
    OptionsLabel->setGeometry(twipsRect(1080, 1680, 5175, 810));
    OptionsLabel->setFont(songtiFont(14.25));
    OptionsLabel->setWordWrap(true);
    OptionsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // It lies on the skin's pale panel whatever the palette says.
    QPalette dark = OptionsLabel->palette();
    dark.setColor(QPalette::WindowText, Qt::black);
    OptionsLabel->setPalette(dark);

    // The page lies over the about page's labels; hiding it shows them.
    Can1 = new QWidget(CanTopmost);
    Can1->setGeometry(twipsRect(600, 220, 6075, 4815));

    Button2 = new ClickableLabel(this);
    Button2->setGeometry(twipsRect(0, 1665, 660, 1500));
    Button1 = new ClickableLabel(this);
    Button1->setGeometry(twipsRect(0, 150, 660, 1500));
    // The tabs' pictures read "频道" and "关于".
    Button1->setAccessibleName(QStringLiteral("频道"));
    Button2->setAccessibleName(QStringLiteral("关于"));
    for (ClickableLabel* tab : {Button1, Button2}) {
        tab->setCursor(hand);
        tab->setAccessibleRole(QAccessible::PageTab);
        tab->setFocusPolicy(Qt::StrongFocus);
        // Inside the tab's picture, off its see-through margin.
        tab->setFocusFrameMargins(QMargins(8, 8, 3, 8));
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

    // The tabs switch from anywhere in the window. With two tabs the next and
    // the previous one are the same: the other.
    // Ctrl+Shift+Tab comes as Backtab with Shift on Wayland but with Ctrl
    // alone on X11, so both are listed.
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
          QKeySequence(Qt::CTRL | Qt::Key_Backtab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this,
                [this] { switchTabFromTheKeyboard(); });
}

void Options::Form_Load() {
    fillBackground(Can1, kChannelPageColour);
    Can1->setVisible(true);
    Label1->setVisible(false);
    OptionsLabel->setVisible(false);
    Button1->setKeyedPicture(tabPicture("BUTTON1_CLICK", true), keyColour());
    Button2->setKeyedPicture(tabPicture("BUTTON2_UNCLICK", false), keyColour());
    Button1->setSelected(true);
    Button2->setSelected(false);

    applyColourKeyShape(this, keyColour());
    WindowServices::setStaysOnTop(this, true);

    const QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen();
    if (screen) move(screen->geometry().center() - rect().center());
    setWindowModality(Qt::ApplicationModal);
    show();
    List1->setFocus(Qt::OtherFocusReason);

    optionfrm_datarefresh();

    if (!Module1::ChannelNames.isLoaded() && main_.ReaddataErr) {
        showSystemModalBox(this, QMessageBox::Information, QStringLiteral("尊敬的用户"),
                           QStringLiteral("您好，您当前尚未联网同步数据，部分功能无法正常使用。") +
                               QStringLiteral("\r\n") +
                               QStringLiteral("请点击[同步网络最新数据]按钮进行同步。"));
    }
}

void Options::showTabs(bool channelPage) {
    Button1->setKeyedPicture(
        tabPicture(channelPage ? "BUTTON1_CLICK" : "BUTTON1_UNCLICK", channelPage), keyColour());
    Button2->setKeyedPicture(
        tabPicture(channelPage ? "BUTTON2_UNCLICK" : "BUTTON2_CLICK", !channelPage), keyColour());
    Button1->setSelected(channelPage);
    Button2->setSelected(!channelPage);
    Can1->setVisible(channelPage);
    // The about page lies under the channel page: hidden there, its link is
    // no focus stop that nobody sees and a screen reader does not read it.
    Label1->setVisible(!channelPage);
    OptionsLabel->setVisible(!channelPage);
    // The inactive tab keeps an edge the active one does not: the outline changes.
    applyColourKeyShape(this, keyColour());
    update();
}

void Options::Button1_Click() { showTabs(true); }

void Options::Button2_Click() { showTabs(false); }

void Options::switchTabFromTheKeyboard() {
    const bool channelPage = !Can1->isVisible();
    showTabs(channelPage);
    // The focus goes with the tab, so a screen reader says which page shows.
    (channelPage ? Button1 : Button2)->setFocus(Qt::TabFocusReason);
}

void Options::Label1_Click() {
    const QString site = Settings::makerSiteUrl();
    openInBrowser(site, this, [this, site] { showLinkFailureBox(this, site); });
}

void Options::Command1_Click() {
    if (commandsHeld_) return;
    reject();
}

// --- The channel page: the two lists, the arrows, Sync and Save ---------------

void Options::buildChannelPage() {
    List1 = channelList(Can1, twipsRect(240, 240, 2055, 4200), &editor_.offered());
    List2 = channelList(Can1, twipsRect(3720, 240, 2055, 4200), &editor_.chosen());
    cmdSelect_add = arrowButton(Can1, twipsRect(2640, 600, 735, 375), QStringLiteral("->"),
                                QStringLiteral("增加选中项"));
    cmdSelect_rm = arrowButton(Can1, twipsRect(2640, 1200, 735, 375), QStringLiteral("<-"),
                               QStringLiteral("取消选中项"));
    cmdSelect_addall = arrowButton(Can1, twipsRect(2640, 2280, 735, 375), QStringLiteral(">>"),
                                   QStringLiteral("增加全部项"));
    cmdSelect_rmall = arrowButton(Can1, twipsRect(2640, 2880, 735, 375), QStringLiteral("<<"),
                                  QStringLiteral("取消全部项"));
    Command3 = new QPushButton(Can1);
    Command3->setGeometry(twipsRect(2760, 3720, 495, 495));
    Command3->setIcon(QIcon(QStringLiteral(":/images/sync.png")));
    Command3->setIconSize(Command3->size() - QSize(4, 4));
    Command3->setToolTip(QStringLiteral("同步网络最新数据"));
    Command3->setAccessibleName(Command3->toolTip());
    List1->setAccessibleName(QStringLiteral("全部频道"));
    List2->setAccessibleName(QStringLiteral("订阅的频道"));
    syncArrowButtons();

    // Enter in a list must not press a button the way a dialog's default
    // button would; a button with the focus takes Return itself (eventFilter).
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->installEventFilter(this);
    }

    List1->viewport()->installEventFilter(this);
    List2->viewport()->installEventFilter(this);
    // A selection made from the keyboard (or by a screen reader) enables the
    // arrows as a press does; the lists' own changes during a command do not.
    connect(List1->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!commandsHeld_) List1_SelectionChanged();
    });
    connect(List2->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!commandsHeld_) List2_SelectionChanged();
    });

    // Tabs first, then the page from left to right, then Save and Cancel.
    const QList<QWidget*> order{Button1,       Button2,      Label1,           List1,
                                cmdSelect_add, cmdSelect_rm, cmdSelect_addall, cmdSelect_rmall,
                                Command3,      List2,        Command2,         Command1};
    for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

    connect(cmdSelect_add, &QPushButton::clicked, this, [this] { cmdSelect_add_Click(); });
    connect(cmdSelect_rm, &QPushButton::clicked, this, [this] { cmdSelect_rm_Click(); });
    connect(cmdSelect_addall, &QPushButton::clicked, this, [this] { cmdSelect_addall_Click(); });
    connect(cmdSelect_rmall, &QPushButton::clicked, this, [this] { cmdSelect_rmall_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
}

bool Options::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QPushButton*>(watched);
        const bool plain = (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
        if (button && plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            if (!key->isAutoRepeat()) button->click();
            return true;
        }
    }
    // Any button; a double-click's second press arrives as a double-click event.
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (press && watched == List1->viewport()) List1_MouseDown();
    if (press && watched == List2->viewport()) List2_MouseDown();
    return QDialog::eventFilter(watched, event);
}

void Options::syncArrowButtons() {
    cmdSelect_add->setEnabled(editor_.addEnabled());
    cmdSelect_rm->setEnabled(editor_.removeEnabled());
}

std::vector<ChannelNameModel::RowRange> Options::selectedRows(const QAbstractItemView* list) {
    std::vector<ChannelNameModel::RowRange> rows;
    for (const QItemSelectionRange& range : list->selectionModel()->selection())
        rows.emplace_back(range.top(), range.bottom());
    return rows;
}

void Options::optionfrm_datarefresh() {
    // tv.dat may list millions of lines: it is read away from the window.
    EditorContents contents;
    const QString path = subscriptionFileToRead(Module1::DataDir, Module1::AppDir);
    runAwayFromTheWindows([&contents, &path] {
        contents = SubscriptionEditor::contentsFor(Module1::ChannelNames, path);
    });
    editor_.show(std::move(contents));
}

int Options::GetIndexFromArray(const QString& name) const {
    return Module1::ChannelNames.indexOf(name);
}

void Options::init() {
    if (!main_.WebData) return;
    main_.ReaddataErr =
        !loadCatalogueWithRetry(*main_.WebData, this, RetryPromptModality::SystemModal);
    if (!main_.ReaddataErr) optionfrm_datarefresh();
}

void Options::Command3_Click() {
    if (commandsHeld_) return;
    CommandHold hold(commandsHeld_);
    init();
}

void Options::cmdSelect_add_Click() {
    if (commandsHeld_) return;
    CommandHold hold(commandsHeld_);
    editor_.moveRangesToChosen(selectedRows(List1));
}

void Options::cmdSelect_rm_Click() {
    if (commandsHeld_) return;
    CommandHold hold(commandsHeld_);
    editor_.moveRangesToOffered(selectedRows(List2));
}

void Options::cmdSelect_addall_Click() {
    if (commandsHeld_) return;
    CommandHold hold(commandsHeld_);
    editor_.addAll();
    syncArrowButtons();
}

void Options::cmdSelect_rmall_Click() {
    if (commandsHeld_) return;
    CommandHold hold(commandsHeld_);
    editor_.removeAll(Module1::ChannelNames);
    syncArrowButtons();
}

void Options::List1_MouseDown() {
    editor_.pressOnOffered();
    syncArrowButtons();
}

void Options::List2_MouseDown() {
    editor_.pressOnChosen();
    syncArrowButtons();
}

void Options::List1_SelectionChanged() { List1_MouseDown(); }

void Options::List2_SelectionChanged() { List2_MouseDown(); }

void Options::Command2_Click() {
    if (commandsHeld_) return;
    CommandHold hold(commandsHeld_);
    const SaveDecision decision = editor_.saveDecision(
        Module1::ChannelNames, [this](const QString& name) { return GetIndexFromArray(name); });
    if (decision.kind == SaveDecision::Kind::CloseWithoutWriting) {
        accept();
        return;
    }
    const WriteResult written = writeSaveDecision(subscriptionFilePath(Module1::DataDir), decision);
    if (!written.ok) {
        showSaveFailureBox(this, written.errorNumber, written.description);
        return;
    }
    accept();
    main_.datafreshAfterSave();
}
