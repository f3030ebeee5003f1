/*
 * Shows a short text at the picture's top left and hides it when a single-shot timer runs out. The
 * text is cut to the parent's width when shown; a later place() fits the box again but not the
 * text.
 */
#include "platform/media/picture_notice.h"

namespace {
constexpr int kMargin = 12;
}

PictureNotice::PictureNotice(QWidget* parent) : QLabel(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextFormat(Qt::PlainText);
    setStyleSheet(
        QStringLiteral("QLabel { color: #7CFC00; background: rgba(0, 0, 0, 140);"
                       " padding: 4px 8px; border-radius: 3px; font-size: 16pt; }"));
    hideTimer_.setSingleShot(true);
    connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void PictureNotice::showFor(const QString& text, int msecs) {
    // A catalogue may hold absurdly long names: measure a bounded prefix and
    // cut it at the picture's edge.
    const int room = parentWidget() ? qMax(40, parentWidget()->width() - 2 * kMargin - 20) : 400;
    // A picture 420 wide leaves 420 - 24 - 20 = 376 pixels for the text.
    setText(fontMetrics().elidedText(text.left(512), Qt::ElideRight, room));
    place();
    show();
    raise();
    // Restarts a running timer, so a notice that replaces another gets its full time.
    hideTimer_.start(msecs);
}

void PictureNotice::place() {
    QWidget* area = parentWidget();
    if (!area) return;
    const int width = qMin(sizeHint().width(), qMax(0, area->width() - 2 * kMargin));
    setGeometry(kMargin, kMargin, width, sizeHint().height());
}
