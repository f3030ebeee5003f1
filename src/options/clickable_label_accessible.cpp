/*
 * Answers a screen reader's questions about a label by reading the label at the time of asking, so
 * later changes of role, text or selection need no copying. The factory makes the interface, and a
 * press action goes back through the label's own click signal.
 */
#include "options/clickable_label_accessible.h"

#include "options/clickable_label.h"

ClickableLabelAccessible::ClickableLabelAccessible(ClickableLabel* label)
    : QAccessibleWidget(label, label->accessibleRole()) {}

QAccessibleInterface* ClickableLabelAccessible::create(const QString& className, QObject* object) {
    // A null result tells Qt that this factory does not serve the class.
    if (className != QLatin1String("ClickableLabel")) return nullptr;
    auto* label = qobject_cast<ClickableLabel*>(object);
    return label ? new ClickableLabelAccessible(label) : nullptr;
}

ClickableLabel* ClickableLabelAccessible::label() const {
    // The cast holds because the constructor accepts nothing but a ClickableLabel.
    return static_cast<ClickableLabel*>(widget());
}

// The role may be set after the interface was made.
QAccessible::Role ClickableLabelAccessible::role() const { return label()->accessibleRole(); }

QString ClickableLabelAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name && label()->accessibleName().isEmpty()) return label()->text();
    return QAccessibleWidget::text(t);
}

QAccessible::State ClickableLabelAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    // Only a tab is reported as selectable; a link keeps the plain widget state.
    if (label()->accessibleRole() == QAccessible::PageTab) {
        state.selectable = true;
        state.selected = label()->isSelected();
    }
    return state;
}

QStringList ClickableLabelAccessible::actionNames() const {
    return {QAccessibleActionInterface::pressAction()};
}

void ClickableLabelAccessible::doAction(const QString& actionName) {
    if (actionName == QAccessibleActionInterface::pressAction()) label()->click();
}
