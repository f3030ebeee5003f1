#include "platform/media/picture/status_overlay.h"

namespace {
constexpr ReadoutLook kLook{10.5, "white", 160, 6, 10, 4};

// What a line says, its numbers aside: the buffering line counts its percent
// up several times a second, and a screen reader speaks it once.
QString wording(const QString& text) {
    QString words = text;
    words.removeIf([](QChar c) { return c.isDigit(); });
    return words;
}
}  // namespace

StatusOverlay::StatusOverlay(QWidget* parent) : ReadoutLabel(kLook, parent) {
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    hide();
}

void StatusOverlay::showStatus(const QString& text) {
    const bool wasUp = !isHidden();
    const QString before = this->text();
    setText(text);
    setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        place();
        raise();
        // Shown anew it is announced by showing; one already up, by this.
        if (wasUp && wording(text) != wording(before)) readout_accessible::announce(this);
    }
}

void StatusOverlay::place() {
    QWidget* area = parentWidget();
    if (!area) return;
    scaleToPicture();
    const int edge = qRound(10 * scale());
    const int width =
        qMin(area->width() - 2 * edge, qMax(qRound(160 * scale()), sizeForWidth(-1).width()));
    const int height = heightForWidth(width);
    setGeometry((area->width() - width) / 2, (area->height() - height) / 2, width, height);
}
