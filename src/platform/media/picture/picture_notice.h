#pragma once

#include <QLabel>
#include <QTimer>

#include "platform/media/picture/readout_label.h"

// A short readout in the top corner of the picture (the volume, the channel
// just opened, the digits of a channel number being typed), as a TV shows
// one. It goes by itself; the status line in the middle is separate.
class PictureNotice : public ReadoutLabel<QLabel> {
    Q_OBJECT
public:
    explicit PictureNotice(QWidget* parent);

    // Shows the text for msecs (replacing any text shown now); one too long for the picture
    // is cut where elide says (in the middle for a file's path, whose end names it).
    void showFor(const QString& text, int msecs, Qt::TextElideMode elide = Qt::ElideRight);
    // Keeps the readout in its corner, in the size for the picture's, after
    // the parent changed size.
    void place();

private:
    QTimer hideTimer_;
    QString text_;  // as given; the label shows it cut to the picture's width
    Qt::TextElideMode elide_ = Qt::ElideRight;
};
