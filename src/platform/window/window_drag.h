#pragma once

#include <QObject>
#include <QPoint>

class QWidget;

// Lets the user drag a whole window by some of its widgets (a background, a
// skin): pressing the left button on a watched widget and moving the pointer
// past the desktop's drag distance moves the window. The window manager's own
// move is used where it offers one; without one (no window manager, some
// platforms) the window follows the mouse by hand. A plain click, and any
// other button, moves nothing.
class WindowDragger : public QObject {
    Q_OBJECT
public:
    explicit WindowDragger(QWidget* window);

    // Presses on this widget (and presses its children leave unhandled) drag the window.
    void watch(QWidget* widget);

    bool isDraggingByHand() const { return state_ == State::ByHand; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Pressed: the left button is down but the pointer has not gone far enough
    // yet. The window manager's move is only asked for after that, with the
    // button still held: asked for at the press, a short click is over before
    // the window manager starts its move, and the window then sticks to the
    // pointer. HandingOver: past the drag distance, the window has been moved
    // by hand to make up the way the pointer came since the press; the window
    // manager's move, which keeps the offset it finds when it starts, is asked
    // for at the next motion, once it has seen the window there.
    enum class State { Idle, Pressed, HandingOver, ByHand };

    QWidget* window_;
    State state_ = State::Idle;
    QPoint pressGlobal_;
    QPoint windowAtPress_;
};
