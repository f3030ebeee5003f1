/*
 * Keeps four thin child widgets of a window placed around its focused control. Focus changes and
 * filtered events all lead to `place`, which decides from the current state whether the frame
 * shows and where, then hands each side its strip. The sides paint parts of one common frame,
 * given in window coordinates. Exceptions for single controls are kept as dynamic properties on
 * the controls themselves, so they can be set before a mark exists.
 */
#include "platform/window/focus_mark.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QWidget>
#include <QWindow>

namespace {
const char kReach[] = "quorvaneFocusMarkReach";
const char kOwnMark[] = "quorvaneDrawsItsOwnFocusMark";
const char kKeyboardOnly[] = "quorvaneFocusMarkFromTheKeyboardOnly";

QMargins reachOf(const QWidget* control) {
    const QVariant reach = control->property(kReach);
    if (reach.canConvert<QMargins>()) return reach.value<QMargins>();
    // With rings of 2 pixels this gives 3: of the 4 pixels of both rings, the innermost black one
    // lies over the control's edge.
    const int out = 2 * FocusMark::kRingWidth - 1;
    return QMargins(out, out, out, out);
}

// One side of the frame: the part of both rings that lies in its rectangle.
class Side : public QWidget {
public:
    explicit Side(QWidget* window) : QWidget(window) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    void showFrame(const QRect& frame, const QRect& place) {
        frame_ = frame;
        setGeometry(place);
        raise();
        show();
        // Over a native window Qt gives the side one of its own; the pointer
        // must still reach what lies under it.
        if (QWindow* native = windowHandle()) native->setFlag(Qt::WindowTransparentForInput, true);
        // The rings depend on the whole frame, so a side whose own geometry stays the same must
        // still be painted anew.
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // From here on the painter works in the window's coordinates, those of `frame_`; the
        // widget's bounds cut out this side's part.
        painter.translate(-pos());
        const int w = FocusMark::kRingWidth;
        const QRect black = frame_.marginsRemoved(QMargins(w, w, w, w));
        const QRect inside = black.marginsRemoved(QMargins(w, w, w, w));
        const QRegion white = QRegion(frame_).subtracted(QRegion(black));
        const QRegion ring = QRegion(black).subtracted(QRegion(inside));
        for (const QRect& r : white) painter.fillRect(r, Qt::white);
        for (const QRect& r : ring) painter.fillRect(r, Qt::black);
    }

private:
    QRect frame_;  // in the window's coordinates
};
}  // namespace

FocusMark* FocusMark::follow(QWidget* window) {
    // Direct children only: a mark belonging to a window nested below this one must not be taken
    // for its own.
    if (auto* mark = window->findChild<FocusMark*>(QString(), Qt::FindDirectChildrenOnly))
        return mark;
    return new FocusMark(window);
}

void FocusMark::setReach(QWidget* control, const QMargins& outside) {
    control->setProperty(kReach, QVariant::fromValue(outside));
}

void FocusMark::drawsItsOwnMark(QWidget* control) { control->setProperty(kOwnMark, true); }

void FocusMark::onlyWhileTheKeyboardIsUsed(QWidget* control) {
    control->setProperty(kKeyboardOnly, true);
}

FocusMark::FocusMark(QWidget* window) : QObject(window), window_(window) {
    for (QWidget*& side : sides_) side = new Side(window);
    connect(qApp, &QApplication::focusChanged, this, [this] { focusMoved(); });
    // On the application, because key and button presses must be noticed whichever widget of the
    // window receives them.
    qApp->installEventFilter(this);
    focusMoved();
}

void FocusMark::hide() {
    shown_ = false;
    for (QWidget* side : sides_) side->hide();
}

void FocusMark::focusMoved() {
    QWidget* focus = QApplication::focusWidget();
    // Focus in another window counts as no focus here, so the frame goes away.
    if (focus && (focus->window() != window_ || focus->property(kOwnMark).toBool()))
        focus = nullptr;
    if (control_ != focus) {
        if (control_) control_->removeEventFilter(this);
        control_ = focus;
        if (control_) control_->installEventFilter(this);
    }
    place();
}

bool FocusMark::eventFilter(QObject* watched, QEvent* event) {
    // Which the user works the window with: the keys or the pointer.
    // (A key is offered as a shortcut first, before any filter can take it.)
    const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride;
    const bool pointer = event->type() == QEvent::MouseButtonPress;
    // Acts only on a change between keys and pointer. The window is compared because the filter
    // sees the events of the whole application.
    if ((key || pointer) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window_ && keyboardUsed_ != key) {
        keyboardUsed_ = key;
        place();
    } else if (key && !shown_ && control_ && watched == control_) {
        place();  // taken away for a moment: a key brings it back
    }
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
    return QObject::eventFilter(watched, event);
}

void FocusMark::place() {
    const bool wanted = control_ && (keyboardUsed_ || !control_->property(kKeyboardOnly).toBool());
    // Visibility is asked again here because `place` also runs on the control's Hide event.
    if (!wanted || !control_->isVisible() || !control_->hasFocus()) {
        hide();
        return;
    }
    const QRect onWindow(control_->mapTo(window_, QPoint(0, 0)), control_->size());
    frame_ = onWindow.marginsAdded(reachOf(control_));
    // A control of 100 by 30 at (10, 10) with the default reach has the frame (7, 7), 106 by 36.
    // The top strip starts at y 7 and the bottom one at 39, each 4 high; the side strips fill the
    // 28 rows between, so no corner is covered twice.
    const int band = 2 * kRingWidth;
    const QRect f = frame_;
    const QRect parts[] = {
        QRect(f.left(), f.top(), f.width(), band),
        QRect(f.left(), f.bottom() - band + 1, f.width(), band),
        QRect(f.left(), f.top() + band, band, f.height() - 2 * band),
        QRect(f.right() - band + 1, f.top() + band, band, f.height() - 2 * band),
    };
    // Strips are cut to the window but the frame is passed whole, so a clipped side still draws
    // its rings in the right place.
    for (size_t i = 0; i < sides_.size(); ++i)
        static_cast<Side*>(sides_[i])->showFrame(frame_, parts[i].intersected(window_->rect()));
    shown_ = true;
}
