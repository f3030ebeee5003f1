#pragma once

#include <QAccessible>
#include <QMargins>

#include "platform/window/colour_key.h"

// A label (text or picture) that reports a click: a left-button press and
// release on it, as a picture or a link in a window does, or Space or Return
// while it has the focus. Whether it takes the focus is its focus policy; the
// window's focus mark then frames it, inset by the frame margins when set (a
// tab keeps it off its see-through margin).
class ClickableLabel : public KeyedPictureLabel {
    Q_OBJECT
public:
    explicit ClickableLabel(QWidget* parent = nullptr);
    explicit ClickableLabel(const QString& text, QWidget* parent = nullptr);

    // What a screen reader takes it for: a page tab or a link (a plain label
    // by default). It offers the reader a press action.
    void setAccessibleRole(QAccessible::Role role) { role_ = role; }
    QAccessible::Role accessibleRole() const { return role_; }

    // A tab that shows its page is read as the selected one.
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }

    void setFocusFrameMargins(const QMargins& margins);

    // A click from the keyboard or a screen reader.
    void click() { emit clicked(); }

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool pressed_ = false;
    bool selected_ = false;
    QAccessible::Role role_ = QAccessible::StaticText;
};
