#include "platform/media/picture/picture_notice.h"

namespace {
constexpr int kMargin = 12;
constexpr ReadoutLook kLook{16, "#7CFC00", 140, 4, 8, 3};
}  // namespace

PictureNotice::PictureNotice(QWidget* parent) : ReadoutLabel(kLook, parent) {
    setTextFormat(Qt::PlainText);
    hideTimer_.setSingleShot(true);
    connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void PictureNotice::showFor(const QString& text, int msecs, Qt::TextElideMode elide) {
    text_ = text;
    elide_ = elide;
    place();
    show();
    raise();
    hideTimer_.start(msecs);
    // Each readout answers a key and is spoken at once, but the channel's
    // name shown as the list steps to it and again as it starts playing is
    // one readout.
    if (QWidget* picture = parentWidget()) ReadoutAnnouncer::of(picture)->say(text, msecs + 500);
}

void PictureNotice::place() {
    QWidget* area = parentWidget();
    if (!area) return;
    scaleToPicture();
    const int margin = qRound(kMargin * scale());
    // A catalogue may hold absurdly long names: measure a bounded prefix and
    // cut it at the picture's edge.
    const int room = qMax(40, area->width() - 2 * margin - qRound(20 * scale()));
    setText(fontMetrics().elidedText(text_.left(512), elide_, room));
    const int width = qMin(sizeHint().width(), qMax(0, area->width() - 2 * margin));
    setGeometry(margin, margin, width, sizeHint().height());
}
