#pragma once

#include <QAccessibleWidget>

class QComboBox;

// What a screen reader sees of the channel drop-down: a combo box that keeps
// its own name (the list's purpose) with the channel shown as its value and
// text. Qt's own interface on Linux names a combo box by its current text, so
// after a pick the list was read as the channel alone.
class ChannelComboAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ChannelComboAccessible(QComboBox* combo);

    // The combo box is read through this interface from now on.
    static void install(QComboBox* combo);

    void* interface_cast(QAccessible::InterfaceType type) override;

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

    // The shown channel, read-only.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

private:
    QComboBox* combo() const;
    QString shown() const;
};
