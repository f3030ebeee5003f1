/*
 * Turns mouse and key input on a label into one clicked() signal and tells assistive tools about
 * selection. A left press arms the label and the release decides; keys emit directly. Input it
 * does not use goes on to the base class.
 */
#include "options/clickable_label.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "options/clickable_label_accessible.h"
#include "platform/window/focus_mark.h"

namespace {
void makeReadable() {
    // The static's initialiser runs once per process, however many labels are made.
    static const bool installed = [] {
        QAccessible::installFactory(&ClickableLabelAccessible::create);
        return true;
    }();
    (void)installed;
}
}  // namespace

ClickableLabel::ClickableLabel(QWidget* parent) : KeyedPictureLabel(parent) { makeReadable(); }

ClickableLabel::ClickableLabel(const QString& text, QWidget* parent)
    : KeyedPictureLabel(text, parent) {
    makeReadable();
}

void ClickableLabel::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    QAccessible::State changed;
    // Marks which state changed, not its new value; that is read from selected_, so it is set
    // first.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

void ClickableLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        KeyedPictureLabel::mousePressEvent(event);
        return;
    }
    pressed_ = true;
    event->accept();
}

void ClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        KeyedPictureLabel::mouseReleaseEvent(event);
        return;
    }
    pressed_ = false;
    event->accept();
    // Releasing outside the label cancels the click.
    if (rect().contains(event->position().toPoint())) emit clicked();
}

void ClickableLabel::keyPressEvent(QKeyEvent* event) {
    // The keypad's Enter carries KeypadModifier, so that one is ignored; Ctrl+Enter is not plain.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
            if (plain && !event->isAutoRepeat()) {
                event->accept();
                emit clicked();
                return;
            }
            break;
        default:
            break;
    }
    KeyedPictureLabel::keyPressEvent(event);
}

void ClickableLabel::setFocusFrameMargins(const QMargins& margins) {
    // Negated because a reach grows outwards: margins of 8, 8, 3, 8 become -8, -8, -3, -8 and pull
    // the frame inwards.
    FocusMark::setReach(
        this, QMargins(-margins.left(), -margins.top(), -margins.right(), -margins.bottom()));
}
