#pragma once

#include <QLabel>
#include <QTimer>

// How much larger than in the main window the readouts over the picture are
// drawn for a picture of this size: 1 in the window (a picture about 400 px
// tall), more in full screen, so that they stay as readable from the sofa.
double readoutScale(const QSize& picture);

// A short readout in the top corner of the picture (the volume, the channel
// just opened, the digits of a channel number being typed), as a TV shows
// one. It goes by itself; the status line in the middle is separate.
class PictureNotice : public QLabel {
    Q_OBJECT
public:
    explicit PictureNotice(QWidget* parent);

    // Shows the text for msecs (replacing any text shown now).
    void showFor(const QString& text, int msecs);
    // Keeps the readout in its corner, in the size for the picture's, after
    // the parent changed size.
    void place();

private:
    void scaleTo(double scale);

    QTimer hideTimer_;
    QString text_;  // as given; the label shows it cut to the picture's width
    double scale_ = 0;
};
