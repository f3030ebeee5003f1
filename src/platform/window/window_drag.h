#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Lets the user drag a whole window by some of its widgets (a background, a
// skin): a left-button press on a watched widget moves the window. The window
// manager's own move is used where it offers one; without one (no window
// manager, some platforms) the window follows the mouse by hand. Other
// buttons do nothing.
class WindowDragger : public QObject {
    Q_OBJECT
public:
    explicit WindowDragger(QWidget* window);

    // Presses on this widget (and presses its children leave unhandled) drag the window.
    void watch(QWidget* widget);

    bool isDraggingByHand() const { return draggingByHand_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    bool draggingByHand_ = false;
    QPoint pressGlobal_;
    QPoint windowAtPress_;
};
