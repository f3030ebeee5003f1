// The channel page of the options window: the two lists, the arrows, Sync and Save.
#include <QEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QPushButton>

#include "catalogue/catalogue_load.h"
#include "options/options.h"
#include "options/system_modal_box.h"
#include "platform/window/away_from_windows.h"
#include "platform/window/ui_metrics.h"
#include "platform/window/uniform_list_view.h"
#include "player/mainfrm.h"
#include "startup/module1.h"
#include "startup/rules/startup_rules.h"

namespace {

// Holds off the window's other commands while one runs: a modal box or the
// loading window it opens runs events, and a second click must not start a
// second command in the middle of the first.
class CommandHold {
public:
    // Sets the caller's flag for as long as the hold lives; the destructor clears it on whichever
    // return ends the handler. It clears the flag outright instead of restoring an earlier value,
    // so a handler must test the flag before making a hold: a nested one would release the outer
    // command early.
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
    // Ctrl and Shift clicks can select several separate blocks of rows, which selectedRows later
    // collects as ranges.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QPalette palette = list->palette();
    palette.setColor(QPalette::Base, QColor(254, 254, 254));
    list->setPalette(palette);
    return list;
}

QPushButton* arrowButton(QWidget* page, const QRect& geometry, const QString& caption,
                         const QString& tooltip) {
    auto* button = new QPushButton(caption, page);
    button->setGeometry(geometry);
    button->setToolTip(tooltip);
    return button;
}

}  // namespace

// Can1 must exist already, since it is the parent of every widget here. The lists view the
// editor's two models directly, so the handlers below change the editor and never fill a list
// themselves.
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
    // Comes after both single-move arrows are made, because it dereferences them to give them
    // their first state.
    syncArrowButtons();

    // Enter in a list must not press a button the way a dialog's default button would.
    for (QPushButton* button : findChildren<QPushButton*>()) button->setAutoDefault(false);

    // An item view receives its mouse presses on the viewport, not on the view itself, so the
    // filter has to sit there and eventFilter compares against the viewports.
    List1->viewport()->installEventFilter(this);
    List2->viewport()->installEventFilter(this);

    connect(cmdSelect_add, &QPushButton::clicked, this, [this] { cmdSelect_add_Click(); });
    connect(cmdSelect_rm, &QPushButton::clicked, this, [this] { cmdSelect_rm_Click(); });
    connect(cmdSelect_addall, &QPushButton::clicked, this, [this] { cmdSelect_addall_Click(); });
    connect(cmdSelect_rmall, &QPushButton::clicked, this, [this] { cmdSelect_rmall_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
}

// Looks at presses without consuming them: the base class decides the result, so the list still
// handles the press. The MouseDown handlers therefore run before the list has updated its
// selection for that press.
bool Options::eventFilter(QObject* watched, QEvent* event) {
    // Any button; a double-click's second press arrives as a double-click event.
    const bool press =
        event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    if (press && watched == List1->viewport()) List1_MouseDown();
    if (press && watched == List2->viewport()) List2_MouseDown();
    return QDialog::eventFilter(watched, event);
}

// Copies the editor's state to the two single-move arrows. Nothing here listens for a change in
// that state, so whoever changes it has to call this afterwards. The add-all and remove-all arrows
// are left as they are.
void Options::syncArrowButtons() {
    cmdSelect_add->setEnabled(editor_.addEnabled());
    cmdSelect_rm->setEnabled(editor_.removeEnabled());
}

// Gives inclusive row ranges, one per selected block instead of one per row: rows 2 to 5 and row 9
// selected come out as (2,5) and (9,9). They are copied out because moving names changes the
// models, and with them the live selection.
std::vector<ChannelNameModel::RowRange> Options::selectedRows(const QAbstractItemView* list) {
    std::vector<ChannelNameModel::RowRange> rows;
    for (const QItemSelectionRange& range : list->selectionModel()->selection())
        rows.emplace_back(range.top(), range.bottom());
    return rows;
}

void Options::optionfrm_datarefresh() {
    // tv.dat may list millions of lines: it is read away from the window.
    EditorContents contents;
    const QString path = subscriptionFilePath(Module1::DataDir);
    // The job borrows both locals by reference and contents is used right after it, so this relies
    // on the call returning only once the job has finished.
    runAwayFromTheWindows([&contents, &path] {
        contents = SubscriptionEditor::contentsFor(Module1::ChannelNames, path);
    });
    // The models behind the lists are changed here, after the job, and not inside it. The new
    // contents come from the catalogue's names and the file alone, so moves not yet saved play no
    // part in them.
    editor_.show(std::move(contents));
}

int Options::GetIndexFromArray(const QString& name) const {
    return Module1::ChannelNames.indexOf(name);
}

// Without WebData nothing happens and ReaddataErr keeps its value. The loader reports success,
// hence the negation. After a failed load the lists keep what they showed.
void Options::init() {
    if (!main_.WebData) return;
    main_.ReaddataErr =
        !loadCatalogueWithRetry(*main_.WebData, this, RetryPromptModality::SystemModal);
    if (!main_.ReaddataErr) optionfrm_datarefresh();
}

void Options::Command3_Click() {
    // The test has to come before the hold: made while another command runs, the hold would clear
    // that command's flag on the way out.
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

// The press is reported to the editor first, then the arrows are read back from it; the other way
// round they would show the state from before the press.
void Options::List1_MouseDown() {
    editor_.pressOnOffered();
    syncArrowButtons();
}

void Options::List2_MouseDown() {
    editor_.pressOnChosen();
    syncArrowButtons();
}

// Ends in one of three ways: nothing to write closes the window, a failed write reports the error
// and leaves the window open with its lists, and a successful write closes it and refreshes the
// main window.
void Options::Command2_Click() {
    if (commandsHeld_) return;
    CommandHold hold(commandsHeld_);
    const SaveDecision decision = editor_.saveDecision(Module1::ChannelNames);
    if (decision.kind == SaveDecision::Kind::CloseWithoutWriting) {
        accept();
        return;
    }
    const WriteResult written = writeSaveDecision(subscriptionFilePath(Module1::DataDir), decision);
    if (!written.ok) {
        // The hold is still on while this box runs events, so a second Save or an arrow click
        // returns at once.
        showSystemModalBox(this, QMessageBox::Critical,
                           QStringLiteral("Error:") + QString::number(written.errorNumber),
                           written.description);
        return;
    }
    accept();
    // accept() only ends the modal loop once this handler returns, so main_ and the hold are still
    // valid here, and commands stay held during the refresh.
    main_.datafresh();
}
