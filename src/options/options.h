#pragma once

#include <QDialog>

class mainfrm;

// The options window: a skinned, shaped, topmost window with the channel
// page (the subscription editor) and the about page.
class Options : public QDialog {
    Q_OBJECT
public:
    // owner: the window it is modal over, or null (opened from the first-run window).
    Options(mainfrm& main, QWidget* owner);
    ~Options() override;

    // Creates the window, shows it modally and returns when it has closed.
    static void showModal(mainfrm& main, QWidget* owner);
};
