#include "platform/window/focus_mark.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace {
const char kReach[] = "quorvaneFocusMarkReach";
const char kOwnMark[] = "quorvaneDrawsItsOwnFocusMark";

QMargins reachOf(const QWidget* control) {
    const QVariant reach = control->property(kReach);
    if (reach.canConvert<QMargins>()) return reach.value<QMargins>();
    const int out = 2 * FocusMark::kRingWidth - 1;
    return QMargins(out, out, out, out);
}
}  // namespace

FocusMark* FocusMark::follow(QWidget* window) {
    if (auto* mark = window->findChild<FocusMark*>(QString(), Qt::FindDirectChildrenOnly))
        return mark;
    return new FocusMark(window);
}

void FocusMark::setReach(QWidget* control, const QMargins& outside) {
    control->setProperty(kReach, QVariant::fromValue(outside));
}

void FocusMark::drawsItsOwnMark(QWidget* control) { control->setProperty(kOwnMark, true); }

FocusMark::FocusMark(QWidget* window) : QWidget(window) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Nothing for a screen reader: the control itself is announced.
    setAccessibleName(QString());
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this] { focusMoved(); });
    focusMoved();
}

void FocusMark::focusMoved() {
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus->window() != window() || focus->property(kOwnMark).toBool()))
        focus = nullptr;
    if (control_ != focus) {
        if (control_) control_->removeEventFilter(this);
        control_ = focus;
        if (control_) control_->installEventFilter(this);
    }
    place();
}

bool FocusMark::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                place();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FocusMark::place() {
    if (!control_ || !control_->isVisible() || !control_->hasFocus()) {
        hide();
        return;
    }
    const QRect onWindow(control_->mapTo(window(), QPoint(0, 0)), control_->size());
    const QRect outer = onWindow.marginsAdded(reachOf(control_)).intersected(window()->rect());
    setGeometry(outer);
    frame_ = onWindow.marginsAdded(reachOf(control_)).translated(-outer.topLeft());
    raise();
    show();
    update();
}

void FocusMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect white = frame_;
    const QRect black =
        frame_.marginsRemoved(QMargins(kRingWidth, kRingWidth, kRingWidth, kRingWidth));
    const QRect inside =
        black.marginsRemoved(QMargins(kRingWidth, kRingWidth, kRingWidth, kRingWidth));
    QRegion ring = QRegion(white).subtracted(QRegion(black));
    painter.setClipRegion(ring);
    painter.fillRect(white, Qt::white);
    painter.setClipRegion(QRegion(black).subtracted(QRegion(inside)));
    painter.fillRect(black, Qt::black);
}
