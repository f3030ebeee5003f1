/*
 * Builds the windows' font and stretches labels whose text needs more room than the layout gave
 * them. The font relies on a list of fallback faces, registered once for the whole process. The
 * measurement reads the label's own font, so that has to be set before the label is grown.
 */
#include "platform/window/ui_metrics.h"

#include <QFontMetrics>
#include <QStringList>

#include "platform/window/text_block_label.h"

QStringList songtiSubstitutes() {
    // The Song (Ming) faces first, so that the windows keep their serif look;
    // the sans faces only where no Song face is installed.
    return {QStringLiteral("SimSun"),
            QStringLiteral("NSimSun"),
            QStringLiteral("Noto Serif CJK SC"),
            QStringLiteral("AR PL UMing CN"),
            QStringLiteral("Noto Sans CJK SC"),
            QStringLiteral("WenQuanYi Zen Hei"),
            QStringLiteral("WenQuanYi Micro Hei")};
}

QFont songtiFont(double pointSize, bool bold) {
    static const bool substitutesInstalled = [] {
        QFont::insertSubstitutions(QStringLiteral("宋体"), songtiSubstitutes());
        return true;
    }();
    (void)substitutesInstalled;
    QFont font(QStringLiteral("宋体"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

QSize growLabelToText(QLabel* label, const QRect& limit) {
    if (!label || label->text().isEmpty()) return label ? label->size() : QSize();
    const QRect room = label->contentsRect();
    // Frame and margins, taken as a difference so that both branches below can work with the bare
    // text size; they are added back in `wanted`.
    const QSize chrome = label->size() - room.size();
    int flags = int(label->alignment());
    if (label->wordWrap()) flags |= Qt::TextWordWrap;
    constexpr int kUnbounded = 1 << 20;
    QRect text;
    if (const auto* block = qobject_cast<const TextBlockLabel*>(label)) {
        const QSize whole = block->sizeForWidth(label->wordWrap() ? label->width() : -1) - chrome;
        text = QRect(QPoint(0, 0), whole);
    } else {
        text = QFontMetrics(label->font())
                   .boundingRect(
                       QRect(0, 0, label->wordWrap() ? room.width() : kUnbounded, kUnbounded),
                       flags, label->text());
    }
    const QRect place = label->geometry();
    const QSize wanted(qMax(place.width(), text.width() + chrome.width()),
                       qMax(place.height(), text.height() + chrome.height()));
    // QRect::right() is inclusive, hence the + 1: a label at left 10 in a limit from 0 to 99 may
    // be 90 wide. A label already reaching past the limit keeps the size it had.
    label->resize(qMin(wanted.width(), qMax(place.width(), limit.right() - place.left() + 1)),
                  qMin(wanted.height(), qMax(place.height(), limit.bottom() - place.top() + 1)));
    return wanted;
}
