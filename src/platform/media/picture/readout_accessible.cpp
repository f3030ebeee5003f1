#include "platform/media/picture/readout_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

namespace {

const char* const kReadout = "quorvane-readout";

class ReadoutAccessible : public QAccessibleWidget {
public:
    explicit ReadoutAccessible(QLabel* label)
        : QAccessibleWidget(label, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* createFor(const QString&, QObject* object) {
    auto* label = qobject_cast<QLabel*>(object);
    if (!label || !label->property(kReadout).toBool()) return nullptr;
    return new ReadoutAccessible(label);
}

}  // namespace

namespace readout_accessible {

void install(QLabel* readout) {
    static const bool installed = [] {
        QAccessible::installFactory(&createFor);
        return true;
    }();
    (void)installed;
    readout->setProperty(kReadout, true);
}

void announce(QLabel* readout) {
    if (!readout->isVisible()) return;
    // Orca speaks a notification when it becomes showing; saying so again is
    // how a notice already up is spoken anew.
    QAccessibleEvent shown(readout, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}

}  // namespace readout_accessible
