#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

// A frame around whatever has the keyboard focus in one window, drawn over
// the window's controls: a black ring inside a white one, so that one of the
// two stands out from any surroundings by at least 4.5:1, where a style's own
// focus frame can be a faint line of the control's colour.
class FocusMark : public QWidget {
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

    static constexpr int kRingWidth = 2;  // each of the two rings

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    explicit FocusMark(QWidget* window);
    void focusMoved();
    void place();

    QPointer<QWidget> control_;
    QRect frame_;  // in this widget's coordinates
};
