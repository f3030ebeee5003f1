#pragma once

#include <QDialog>
#include <vector>

#include "options/rules/subscription_editor.h"

class MainWindowMembers;
class ClickableLabel;
class QLabel;
class KeyedPictureLabel;
class QAbstractItemView;
class UniformListView;
class QPushButton;
class WindowDragger;

// The options window: a skinned, shaped, topmost window with the channel
// page (the subscription editor) and the about page.
class Options : public QDialog {
    Q_OBJECT
public:
    // owner: the window it is modal over, or null (opened from the first-run window).
    Options(MainWindowMembers& main, QWidget* owner);
    ~Options() override;

    // Creates the window, shows it modally and returns when it has closed.
    static void showModal(MainWindowMembers& main, QWidget* owner);

    // The see-through colour of the window: its background and the margins of
    // the skin and the tabs.
    static QColor keyColour() { return QColor(255, 255, 0); }

    // Shell.
    KeyedPictureLabel* CanTopmost = nullptr;
    QWidget* Can1 = nullptr;
    ClickableLabel* Label1 = nullptr;
    QLabel* OptionsLabel = nullptr;  // the about page's thank-you text
    ClickableLabel* Button1 = nullptr;
    ClickableLabel* Button2 = nullptr;
    QPushButton* Command1 = nullptr;  // Cancel
    QPushButton* Command2 = nullptr;  // Save

    // Channel page.
    UniformListView* List1 = nullptr;
    UniformListView* List2 = nullptr;
    QPushButton* cmdSelect_add = nullptr;
    QPushButton* cmdSelect_rm = nullptr;
    QPushButton* cmdSelect_addall = nullptr;
    QPushButton* cmdSelect_rmall = nullptr;
    QPushButton* Command3 = nullptr;  // sync with the network

    // Fills both lists from the catalogue and tv.dat.
    void optionfrm_datarefresh();
    // The channel index of a name (0..U, first equal wins) or -1. An int, not
    // 16 bits: catalogues of 100 000 channels exist.
    int GetIndexFromArray(const QString& name) const;
    // Reloads the catalogue (retrying on request) and refills both lists.
    void init();

    SubscriptionEditor& editor() { return editor_; }

    // Runs when the window is first shown; ends with the notice when there is
    // no catalogue because the last load failed.
    void Form_Load();
    void Button1_Click();
    void Button2_Click();
    void Label1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void cmdSelect_add_Click();
    void cmdSelect_rm_Click();
    void cmdSelect_addall_Click();
    void cmdSelect_rmall_Click();
    void List1_MouseDown();
    void List2_MouseDown();
    // A selection changed by the user in a list, from the keyboard or a
    // screen reader as well as with the mouse.
    void List1_SelectionChanged();
    void List2_SelectionChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildShell();
    void buildChannelPage();
    void showTabs(bool channelPage);
    void switchTabFromTheKeyboard();
    void syncArrowButtons();
    static std::vector<ChannelNameModel::RowRange> selectedRows(const QAbstractItemView* list);

    MainWindowMembers& main_;
    QWidget* owner_;
    SubscriptionEditor editor_;
    WindowDragger* dragger_ = nullptr;
    bool commandsHeld_ = false;  // a command runs: others are held off meanwhile
};
