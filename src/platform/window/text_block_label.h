#pragma once

#include <QLabel>
#include <QList>
#include <QRectF>

// A label for plain text of more than one line, wrapped at its edge or broken
// by line ends (CR LF, LF or CR): each line starts a whole line's height and a
// little more below the one before. QLabel steps from line to line by the face's
// own line spacing, which some faces (AR PL UMing among them) make a pixel
// less than their characters are tall: each line then touched or overlapped
// the next, and a wrapped paragraph ran into the one after it.
class TextBlockLabel : public QLabel {
    Q_OBJECT
public:
    explicit TextBlockLabel(QWidget* parent = nullptr);
    explicit TextBlockLabel(const QString& text, QWidget* parent = nullptr);

    // The box of each line as it is drawn, in the label's coordinates: the
    // line's width and its whole height, top to bottom.
    QList<QRectF> lineBoxes() const;

    // The size the text takes when it may be `width` pixels wide (wrapped
    // there when the label wraps; -1 for no limit), the label's frame and
    // margins included.
    QSize sizeForWidth(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect textRoom() const;
};
