/*
 * A word-wrapped label that lets mouse events through to what lies below, stays hidden while its
 * text is empty, and centres itself over its parent.
 */
#include "platform/media/status_overlay.h"

StatusOverlay::StatusOverlay(QWidget* parent) : QLabel(parent) {
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setStyleSheet(
        QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 160);"
                       " padding: 6px 10px; border-radius: 4px; }"));
    hide();
}

void StatusOverlay::showStatus(const QString& text) {
    setText(text);
    setVisible(!text.isEmpty());
    if (!text.isEmpty()) {
        // Placed after setText, because the size hint depends on the new text.
        place();
        raise();
    }
}

void StatusOverlay::place() {
    QWidget* area = parentWidget();
    if (!area) return;
    // The parent's limit wins over the 160 minimum: a parent 150 wide gives 130.
    const int width = qMin(area->width() - 20, qMax(160, sizeHint().width()));
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry((area->width() - width) / 2, (area->height() - height) / 2, width, height);
}
