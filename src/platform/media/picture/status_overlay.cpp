#include "platform/media/picture/status_overlay.h"

namespace {
constexpr ReadoutLook kLook{10.5, "white", 160, 6, 10, 4};
// A line is spoken once it has stood this long (so "正在连接…" before a
// channel that opens at once says nothing), and the same line not again
// within the quiet time (a stream that stutters says "正在缓冲…" once).
constexpr int kSettleMs = 600;
constexpr int kQuietMs = 10000;
}  // namespace

StatusOverlay::StatusOverlay(QWidget* parent) : ReadoutLabel(kLook, parent) {
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    hide();
}

void StatusOverlay::showStatus(const QString& text) {
    setText(text);
    setVisible(!text.isEmpty());
    ReadoutAnnouncer* announcer = parentWidget() ? ReadoutAnnouncer::of(parentWidget()) : nullptr;
    if (text.isEmpty()) {
        if (announcer) announcer->withdraw();
        return;
    }
    place();
    raise();
    if (announcer) announcer->sayWhenSettled(text, kSettleMs, kQuietMs);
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
