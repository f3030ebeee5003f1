#pragma once

#include <QDialog>

class MainWindowMembers;
class QLabel;
class QPushButton;

// The first-run window: greets the user and offers every channel at once or
// choosing now in the options window.
class Firsrfrm : public QDialog {
    Q_OBJECT
public:
    explicit Firsrfrm(MainWindowMembers& main);
    ~Firsrfrm() override;

    // Shows the window modally with no owner; returns when it and everything
    // it opened have closed.
    static void showModal(MainWindowMembers& main);

    QLabel* Label1 = nullptr;
    QPushButton* Command1 = nullptr;  // set up the channels now
    QPushButton* Command2 = nullptr;  // take every channel

    void Form_Load();
    void Command1_Click();
    void Command2_Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    MainWindowMembers& main_;
};
