#pragma once

#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <array>

class QWidget;

// A frame around whatever has the keyboard focus in one window, drawn over
// the window's controls: a black ring inside a white one, so that one of the
// two stands out from any surroundings by at least 4.5:1, where a style's own
// focus frame can be a faint line of the control's colour. It is drawn as
// four thin sides, so that even where Qt has to give them windows of their
// own (over the picture's native window) nothing but the ring is covered.
class FocusMark : public QObject {
    Q_OBJECT
public:
    // Follows the focus among the widgets of `window` (a top-level widget),
    // for as long as the window lives.
    static FocusMark* follow(QWidget* window);

    // How far the frame reaches outside the control (negative: stays inside
    // it, as on a picture whose margin is see-through). Three pixels out by
    // default.
    static void setReach(QWidget* control, const QMargins& outside);
    // A control that draws its own mark gets none from here.
    static void drawsItsOwnMark(QWidget* control);
    // A control whose frame would cover what it shows (the picture) is framed
    // only while the keyboard is used, from a key press to the next press of a
    // mouse button.
    static void onlyWhileTheKeyboardIsUsed(QWidget* control);

    static constexpr int kRingWidth = 2;  // each of the two rings

    // The frame in the window's coordinates; empty while none is shown.
    QRect frame() const { return shown_ ? frame_ : QRect(); }
    // Takes the frame away until the focus moves or its control does.
    void hide();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FocusMark(QWidget* window);
    void focusMoved();
    void place();

    QWidget* window_;
    std::array<QWidget*, 4> sides_{};
    QPointer<QWidget> control_;
    QRect frame_;
    bool shown_ = false;
    bool keyboardUsed_ = false;
};
