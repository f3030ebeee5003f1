#pragma once

#include <QAccessibleWidget>

class ClickableLabel;

// What a screen reader sees of a ClickableLabel: the role it was given (a page
// tab, a link), its name (its accessible name, else its text), whether it can
// take and has the focus, a tab's selected state, and a press action that
// clicks it.
class ClickableLabelAccessible : public QAccessibleWidget {
public:
    explicit ClickableLabelAccessible(ClickableLabel* label);

    // The factory Qt asks for the interface of a ClickableLabel.
    static QAccessibleInterface* create(const QString& className, QObject* object);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;

private:
    ClickableLabel* label() const;
};
