#include "platform/media/picture/status_overlay.h"

#include "platform/media/picture/picture_notice.h"
#include "platform/media/picture/readout_accessible.h"
#include "platform/window/ui_metrics.h"

namespace {
constexpr double kPointSize = 10.5;

// What a line says, its numbers aside: the buffering line counts its percent
// up several times a second, and a screen reader speaks it once.
QString wording(const QString& text) {
    QString words = text;
    words.removeIf([](QChar c) { return c.isDigit(); });
    return words;
}
}  // namespace

StatusOverlay::StatusOverlay(QWidget* parent) : TextBlockLabel(parent) {
    readout_accessible::install(this);
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    scaleTo(1);
    hide();
}

void StatusOverlay::scaleTo(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    // The windows' Song face, also in the full-screen window, which has no
    // font of the main window's to pass on.
    setFont(songtiFont(kPointSize * scale));
    setStyleSheet(QStringLiteral("QLabel { color: white; background: rgba(0, 0, 0, 160);"
                                 " padding: %1px %2px; border-radius: %3px; }")
                      .arg(qRound(6 * scale))
                      .arg(qRound(10 * scale))
                      .arg(qRound(4 * scale)));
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
    scaleTo(readoutScale(area->size()));
    const int edge = qRound(10 * scale_);
    const int width =
        qMin(area->width() - 2 * edge, qMax(qRound(160 * scale_), sizeForWidth(-1).width()));
    const int height = heightForWidth(width);
    setGeometry((area->width() - width) / 2, (area->height() - height) / 2, width, height);
}
