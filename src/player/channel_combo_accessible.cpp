/*
 * Gives chosen combo boxes their own accessibility interface. install() registers one factory for
 * the program and marks the box with a property; when Qt asks for an interface, the factory
 * answers for marked boxes and leaves the others to Qt. The interface keeps no copy of the box's
 * state: the shown channel and the popup's visibility are read from the box at each query.
 */
#include "player/channel_combo_accessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeySequence>

namespace {

const char* const kReadAsChannelList = "quorvane-channel-list";

// Qt asks with the object's class name and then those of its base classes; null lets it go on
// looking.
QAccessibleInterface* createFor(const QString& className, QObject* object) {
    if (className != QLatin1String("QComboBox") || !object->property(kReadAsChannelList).toBool())
        return nullptr;
    return new ChannelComboAccessible(static_cast<QComboBox*>(object));
}

}  // namespace

ChannelComboAccessible::ChannelComboAccessible(QComboBox* combo)
    : QAccessibleWidget(combo, QAccessible::ComboBox) {}

void ChannelComboAccessible::install(QComboBox* combo) {
    // The initialiser runs once however many boxes are installed, while the property below is set
    // per box.
    static const bool installed = [] {
        QAccessible::installFactory(&createFor);
        return true;
    }();
    (void)installed;
    combo->setProperty(kReadAsChannelList, true);
}

QComboBox* ChannelComboAccessible::combo() const { return static_cast<QComboBox*>(widget()); }

QString ChannelComboAccessible::shown() const { return combo()->currentText(); }

void* ChannelComboAccessible::interface_cast(QAccessible::InterfaceType type) {
    // The class has two bases, so the cast is needed to hand out the address of the text part; a
    // bare this would point at the other one.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString ChannelComboAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Value) return shown();
    if (t == QAccessible::Accelerator)
        return QKeySequence(Qt::ALT | Qt::Key_Down).toString(QKeySequence::NativeText);
    // The name comes from here, so it stays the one the box was given.
    return QAccessibleWidget::text(t);
}

QAccessible::State ChannelComboAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    // doAction tests the same visibility, so the state reported and the toggle agree.
    s.expanded = combo()->view()->isVisible();
    return s;
}

// The popup list with the channels, as Qt's own combo box has it.
int ChannelComboAccessible::childCount() const { return 1; }

QAccessibleInterface* ChannelComboAccessible::child(int index) const {
    return index == 0 ? QAccessible::queryAccessibleInterface(combo()->view()) : nullptr;
}

int ChannelComboAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return child && child->object() == combo()->view() ? 0 : -1;
}

QStringList ChannelComboAccessible::actionNames() const {
    return {showMenuAction(), pressAction(), setFocusAction()};
}

void ChannelComboAccessible::doAction(const QString& actionName) {
    if (actionName == showMenuAction() || actionName == pressAction()) {
        if (combo()->view()->isVisible())
            combo()->hidePopup();
        else
            combo()->showPopup();
        return;
    }
    QAccessibleWidget::doAction(actionName);
}

QStringList ChannelComboAccessible::keyBindingsForAction(const QString& actionName) const {
    if (actionName == showMenuAction() || actionName == pressAction())
        return {text(QAccessible::Accelerator)};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}

void ChannelComboAccessible::selection(int, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
}

QString ChannelComboAccessible::text(int startOffset, int endOffset) const {
    const QString all = shown();
    // The end is settled first because it bounds the start. For "CCTV5", (1, 3) gives "CT", (3,
    // -1) gives "V5" and (9, 2) gives an empty string.
    if (endOffset < 0 || endOffset > all.size()) endOffset = all.size();
    startOffset = qBound(0, startOffset, endOffset);
    return all.mid(startOffset, endOffset - startOffset);
}

int ChannelComboAccessible::characterCount() const { return int(shown().size()); }

QRect ChannelComboAccessible::characterRect(int) const { return {}; }

int ChannelComboAccessible::offsetAtPoint(const QPoint&) const { return -1; }

// The text has no formatting, so a single run reaches from the offset to the end.
QString ChannelComboAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    *startOffset = qMax(0, offset);
    *endOffset = characterCount();
    return {};
}
