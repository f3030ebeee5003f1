#pragma once

#include <QWidget>

class BrowserControl;
class QComboBox;
class QPushButton;
class QToolButton;

// The main window: the player page over almost all of it, a row of controls
// over its bottom edge, and the hidden catalogue page.
class mainfrm : public QWidget {
    Q_OBJECT
public:
    explicit mainfrm(QWidget* parent = nullptr);
    ~mainfrm() override;

    // True when the last catalogue load failed.
    bool ReaddataErr = false;

    // Loads the catalogue behind the loading window, asks to retry after a
    // failure, and rebuilds the channel list after a success.
    void InitList();

    // Rebuilds the channel list from the catalogue and tv.dat.
    void datafresh();

    BrowserControl* WebBrowser = nullptr;
    BrowserControl* WebData = nullptr;
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;
    QPushButton* Command3 = nullptr;
    QComboBox* Combo1 = nullptr;
    QToolButton* Istop = nullptr;

    bool isTopmost() const { return IsTopmost; }

    void Form_Load();
    void Combo1_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Istop_Click();

private:
    bool IsTopmost = false;
};
