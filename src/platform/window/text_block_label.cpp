/*
 * Replaces a label's text layout with one that keeps a least distance between lines. Size hints,
 * line boxes and painting all go through `layOut`, so what is measured and what is drawn agree as
 * long as font, text, width and wrapping are the same. `layOut` places lines from (0, 0);
 * `lineBoxes` then moves them to the label's alignment, and painting draws each line at its moved
 * box.
 */
#include "platform/window/text_block_label.h"

#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The text's lines laid out from the top of a room `width` wide (no limit
// when negative): each paragraph's lines, one after the other.
struct Layout {
    std::vector<std::unique_ptr<QTextLayout>> paragraphs;
    QList<QRectF> boxes;  // every line's box, from (0, 0)
    QSizeF size;
};

Layout layOut(const QString& text, const QFont& font, int width, bool wrap) {
    Layout layout;
    QString plain = text;
    // The pair goes first; otherwise its two characters would become two breaks with an empty line
    // between.
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QFontMetricsF metrics(font);
    // Never closer than the face's characters are tall, and a seventh of that
    // apart: Chinese characters fill their whole height, and lines that touch
    // read as one block.
    const qreal tall = std::ceil(qMax(metrics.height(), metrics.lineSpacing()));
    const qreal gap = qMax(1.0, std::round(tall / 7));
    const qreal leastStep = tall + gap;
    QTextOption option;
    option.setWrapMode(wrap && width >= 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                          : QTextOption::NoWrap);
    qreal y = 0;
    // Empty parts are kept by the split, so a blank line still takes up its row.
    for (const QString& paragraph : plain.split(QLatin1Char('\n'))) {
        auto lines = std::make_unique<QTextLayout>(paragraph, font);
        lines->setTextOption(option);
        lines->beginLayout();
        for (QTextLine line = lines->createLine(); line.isValid(); line = lines->createLine()) {
            // Setting the width is what breaks the line, so it must come before the line is
            // measured. The huge width stands for no limit.
            line.setLineWidth(wrap && width >= 0 ? width : 1e6);
            line.setPosition(QPointF(0, y));
            const qreal step = qMax(leastStep, std::ceil(line.height()) + gap);
            layout.boxes.append(QRectF(0, y, line.naturalTextWidth(), step));
            layout.size.setWidth(qMax(layout.size.width(), line.naturalTextWidth()));
            y += step;
        }
        lines->endLayout();
        layout.paragraphs.push_back(std::move(lines));
    }
    layout.size.setHeight(y);
    return layout;
}

}  // namespace

TextBlockLabel::TextBlockLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

TextBlockLabel::TextBlockLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
}

QRect TextBlockLabel::textRoom() const {
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

QList<QRectF> TextBlockLabel::lineBoxes() const {
    const QRect room = textRoom();
    const Layout layout = layOut(text(), font(), room.width(), wordWrap());
    QList<QRectF> boxes;
    // Swaps left and right for a right-to-left label, so the tests below deal with sides as seen.
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    qreal top = room.top();
    // QRect's bottom and right are the last pixels inside, hence the + 1 here and below.
    if (align & Qt::AlignBottom) top = room.bottom() + 1 - layout.size.height();
    // Text 48 high in a room of 100 starts 26 down; in a room of 40 it starts 4 above, and
    // painting clips both ends.
    if (align & Qt::AlignVCenter) top = room.top() + (room.height() - layout.size.height()) / 2;
    for (QRectF box : layout.boxes) {
        qreal left = room.left();
        if (align & Qt::AlignRight) left = room.right() + 1 - box.width();
        if (align & Qt::AlignHCenter) left = room.left() + (room.width() - box.width()) / 2;
        box.moveTo(std::floor(left), top + box.top());
        boxes.append(box);
    }
    return boxes;
}

QSize TextBlockLabel::sizeForWidth(int width) const {
    // What margins and frame take, found by difference: it holds at any label size, so it can be
    // applied to a width the label does not have yet.
    const QSize chrome = size() - textRoom().size();
    const int room = width < 0 ? -1 : qMax(0, width - chrome.width());
    const QSizeF text = layOut(this->text(), font(), room, wordWrap()).size;
    return QSize(int(std::ceil(text.width())), int(std::ceil(text.height()))) + chrome;
}

QSize TextBlockLabel::sizeHint() const {
    if (!wordWrap()) return sizeForWidth(-1);
    // Wrapped: as wide as the label is now, or as its text when that is less.
    const QSize unwrapped = sizeForWidth(-1);
    return width() > 0 && unwrapped.width() > width() ? sizeForWidth(width()) : unwrapped;
}

QSize TextBlockLabel::minimumSizeHint() const { return sizeHint(); }

bool TextBlockLabel::hasHeightForWidth() const { return wordWrap(); }

int TextBlockLabel::heightForWidth(int width) const { return sizeForWidth(width).height(); }

void TextBlockLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = textRoom();
    const Layout layout = layOut(text(), font(), room.width(), wordWrap());
    const QList<QRectF> boxes = lineBoxes();
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, foregroundRole()));
    painter.setClipRect(room);
    // Runs on across paragraphs, as `boxes` is one flat list in the same order as the lines.
    int at = 0;
    for (const auto& paragraph : layout.paragraphs) {
        for (int i = 0; i < paragraph->lineCount(); ++i, ++at) {
            const QTextLine line = paragraph->lineAt(i);
            // Each line at its own box: its offset from where the layout put it.
            const QPointF shift(boxes[at].left(), boxes[at].top() - line.position().y());
            // Drawing adds the line's own position to the shift. A second line laid out at 24
            // whose box is at 50 gets a shift of 26.
            line.draw(&painter, shift);
        }
    }
}
