#pragma once

#include <QLabel>
#include <QTimer>

// A short readout in the top corner of the picture (the volume, the channel
// just opened, the digits of a channel number being typed), as a TV shows
// one. It goes by itself; the status line in the middle is separate.
class PictureNotice : public QLabel {
    Q_OBJECT
public:
    explicit PictureNotice(QWidget* parent);

    // Shows the text for msecs (replacing any text shown now).
    void showFor(const QString& text, int msecs);
    // Keeps the readout in its corner after the parent changed size.
    void place();

private:
    QTimer hideTimer_;
};
