/*
 * Shows, replaces or hides a text at the picture's top right. Each text shown has the label
 * measured and placed again, but only the step from hidden to shown raises and announces it.
 */
#include "platform/media/picture/live_badge.h"

namespace {
constexpr int kMargin = 12;
constexpr int kRowGap = 4;

ReadoutLook lookIn(const char* colour) { return ReadoutLook{16, colour, 140, 4, 8, 3}; }
}  // namespace

LiveBadge::LiveBadge(const char* colour, int row, QWidget* parent)
    : ReadoutLabel(lookIn(colour), parent), row_(row) {
    setTextFormat(Qt::PlainText);
    hide();
}

void LiveBadge::showText(const QString& text) {
    if (text.isEmpty()) {
        hide();
        return;
    }
    const bool appears = isHidden();
    if (text != this->text()) setText(text);
    place();
    if (!appears) return;
    show();
    raise();
    if (QWidget* picture = parentWidget()) ReadoutAnnouncer::of(picture)->say(text, 0);
}

void LiveBadge::place() {
    QWidget* area = parentWidget();
    if (!area) return;
    scaleToPicture();
    const int margin = qRound(kMargin * scale());
    const QSize size = sizeHint();
    // At scale 1 with a label 22 high, row 1 starts at 12 + 1 * (22 + 4) = 38.
    const int top = margin + row_ * (size.height() + qRound(kRowGap * scale()));
    setGeometry(qMax(0, area->width() - margin - size.width()), top, size.width(), size.height());
}
