#include "platform/media/picture/picture_notice.h"

#include <cmath>

#include "platform/media/picture/readout_accessible.h"
#include "platform/window/ui_metrics.h"

namespace {
constexpr int kMargin = 12;
constexpr double kPointSize = 16;
// The picture in the main window: the player's 420 x 420 less its control bar.
constexpr double kWindowPictureWidth = 420, kWindowPictureHeight = 394;
}  // namespace

double readoutScale(const QSize& picture) {
    const double scale =
        qMin(picture.width() / kWindowPictureWidth, picture.height() / kWindowPictureHeight);
    // In steps of a tenth, so that a pixel more or less does not change the look.
    return qMax(1.0, std::floor(scale * 10) / 10);
}

PictureNotice::PictureNotice(QWidget* parent) : QLabel(parent) {
    readout_accessible::install(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextFormat(Qt::PlainText);
    scaleTo(1);
    hideTimer_.setSingleShot(true);
    connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void PictureNotice::scaleTo(double scale) {
    if (scale == scale_) return;
    scale_ = scale;
    // The windows' Song face, also in the full-screen window, which has no
    // font of the main window's to pass on.
    setFont(songtiFont(kPointSize * scale));
    setStyleSheet(QStringLiteral("QLabel { color: #7CFC00; background: rgba(0, 0, 0, 140);"
                                 " padding: %1px %2px; border-radius: %3px; }")
                      .arg(qRound(4 * scale))
                      .arg(qRound(8 * scale))
                      .arg(qRound(3 * scale)));
}

void PictureNotice::showFor(const QString& text, int msecs) {
    const bool wasUp = !isHidden();
    text_ = text;
    place();
    show();
    raise();
    hideTimer_.start(msecs);
    // Each readout answers a key: spoken even when it replaces one still up.
    if (wasUp) readout_accessible::announce(this);
}

void PictureNotice::place() {
    QWidget* area = parentWidget();
    if (!area) return;
    scaleTo(readoutScale(area->size()));
    const int margin = qRound(kMargin * scale_);
    // A catalogue may hold absurdly long names: measure a bounded prefix and
    // cut it at the picture's edge.
    const int room = qMax(40, area->width() - 2 * margin - qRound(20 * scale_));
    setText(fontMetrics().elidedText(text_.left(512), Qt::ElideRight, room));
    const int width = qMin(sizeHint().width(), qMax(0, area->width() - 2 * margin));
    setGeometry(margin, margin, width, sizeHint().height());
}
