#pragma once

#include <QDialog>

class mainfrm;

// The first-run window: greets the user and offers every channel at once or
// choosing now in the options window.
class Firsrfrm : public QDialog {
    Q_OBJECT
public:
    explicit Firsrfrm(mainfrm& main);
    ~Firsrfrm() override;

    // Shows the window modally with no owner; returns when it and everything
    // it opened have closed.
    static void showModal(mainfrm& main);
};
