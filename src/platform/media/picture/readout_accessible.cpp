/*
 * Makes the readouts over the picture known to screen readers in two ways. A label passed to
 * install gets an accessible object whose name is its current text, to be read when asked; a
 * one-pixel child of the picture speaks texts by being hidden and shown again as a notification.
 * One factory serves both and tells them apart by a property. Texts go to say directly, or wait on
 * a timer in sayWhenSettled first.
 */
#include "platform/media/picture/readout_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <iterator>

namespace {

const char* const kReadout = "quorvane-readout";
const char* const kAnnouncer = "quorvane-announcer";

class ReadoutAccessible : public QAccessibleWidget {
public:
    explicit ReadoutAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

class AnnouncerAccessible : public QAccessibleWidget {
public:
    explicit AnnouncerAccessible(ReadoutAnnouncer* announcer)
        : QAccessibleWidget(announcer, QAccessible::Notification) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return static_cast<ReadoutAnnouncer*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// Null leaves an object to Qt's other factories.
QAccessibleInterface* createFor(const QString&, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    if (object->property(kAnnouncer).toBool())
        return new AnnouncerAccessible(static_cast<ReadoutAnnouncer*>(object));
    auto* label = qobject_cast<QLabel*>(object);
    if (label && label->property(kReadout).toBool()) return new ReadoutAccessible(label);
    return nullptr;
}

void installFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(&createFor);
        return true;
    }();
    (void)installed;
}

// What a text says, its numbers aside: the buffering line counts its percent
// up several times a second, and it is the same line.
QString wording(const QString& text) {
    // "Buffer 12%" and "Buffer 47%" both give "Buffer %"; digits alone give an empty text.
    QString words = text;
    words.removeIf([](QChar c) { return c.isDigit(); });
    return words.trimmed();
}

}  // namespace

namespace readout_accessible {

void install(QLabel* readout) {
    installFactory();
    readout->setProperty(kReadout, true);
    // A label with a name of its own sends no name change with each new text.
    readout->setAccessibleName(QStringLiteral("画面提示"));
}

}  // namespace readout_accessible

ReadoutAnnouncer* ReadoutAnnouncer::of(QWidget* picture) {
    if (auto* found = picture->findChild<ReadoutAnnouncer*>(QString(), Qt::FindDirectChildrenOnly))
        return found;
    return new ReadoutAnnouncer(picture);
}

ReadoutAnnouncer::ReadoutAnnouncer(QWidget* picture) : QWidget(picture) {
    installFactory();
    setProperty(kAnnouncer, true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(0, 0, 1, 1);
    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this,
            [this] { say(pending_, pendingQuietMs_, Same::Words); });
    hide();
}

// Speaks unless the same key was spoken less than quietMs ago. The clock restarts only on
// speaking: with 5000, calls at 0, 3 and 6 seconds are heard at 0 and 6.
void ReadoutAnnouncer::say(const QString& text, int quietMs, Same same) {
    const QString key = same == Same::Words ? wording(text) : text.trimmed();
    if (key.isEmpty()) return;
    if (said_.size() > 64) {
        // Only the last minute matters; channel names and volumes add up.
        for (auto it = said_.begin(); it != said_.end();)
            it = it.value().elapsed() > 60000 ? said_.erase(it) : std::next(it);
    }
    // A new key gets an invalid timer here, so its first text passes the check below.
    QElapsedTimer& last = said_[key];
    if (last.isValid() && last.elapsed() < quietMs) return;
    last.start();
    text_ = text;
    // Orca speaks a notification as it becomes showing.
    hide();
    show();
}

void ReadoutAnnouncer::sayWhenSettled(const QString& text, int settleMs, int quietMs) {
    // The same wording neither restarts a running wait nor replaces pending_, so a line that
    // counts up is still spoken, with its first numbers. Other wording starts the wait afresh.
    if (settle_.isActive() && wording(text) == wording(pending_)) return;
    pending_ = text;
    pendingQuietMs_ = quietMs;
    settle_.start(settleMs);
}

void ReadoutAnnouncer::withdraw() { settle_.stop(); }
