#pragma once

#include <QWidget>

#include "startup/main_window_members.h"

class BrowserControl;
class QComboBox;
class QPushButton;
class QToolButton;

// The main window: the player page over almost all of it, a row of controls
// over its bottom edge, and the hidden catalogue page.
class mainfrm : public QWidget, public MainWindowMembers {
    Q_OBJECT
public:
    explicit mainfrm(QWidget* parent = nullptr);
    ~mainfrm() override;

    // ReaddataErr and WebData come with MainWindowMembers.
    void InitList() override;
    void datafresh() override;
    void datafreshAfterSave() override;

    BrowserControl* WebBrowser = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QComboBox* Combo1 = nullptr;
    QToolButton* Istop = nullptr;

    bool isTopmost() const { return IsTopmost; }

    // How the load handler writes the player page (writePlayerPage). Nothing
    // makes that fail in this program; a test puts a failing writer here to
    // see the load handler stop there and start-up go on.
    using PlayerPageWriter = bool (*)(BrowserControl& webBrowser);
    static void setPlayerPageWriter(PlayerPageWriter writer);

    void Form_Load();
    void Combo1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Istop_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void offerOwnCommands();
    void takeFocusInThePicture();
    // A hint in the status line over the picture; empty: the player's own status.
    void showHintOverThePicture(const QString& hint);

    bool IsTopmost = false;
    bool hintShown_ = false;
    QString pickedName_;  // the channel last picked in the list, which plays on
};
