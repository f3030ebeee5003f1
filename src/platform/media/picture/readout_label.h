#pragma once

#include <QLabel>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cmath>

#include "platform/media/picture/readout_accessible.h"
#include "platform/window/ui_metrics.h"

// How much larger than in the main window the readouts over the picture are
// drawn for a picture of this size: 1 in the window (a picture about 400 px
// tall), more in full screen, so that they stay as readable from the sofa.
double readoutScale(const QSize& picture);

// What a readout looks like at scale 1: face size, colours and the rounded
// box around its text, in pixels.
struct ReadoutLook {
    double pointSize;
    const char* colour;
    int backgroundAlpha;
    int padTop, padSide, radius;
};

// A readout over the picture (the status line, the short notices): spoken by
// screen readers, transparent to the mouse, drawn in the Song face and grown
// with the picture. Label is the QLabel it is drawn as.
template <class Label>
class ReadoutLabel : public Label {
public:
    ReadoutLabel(const ReadoutLook& look, QWidget* parent) : Label(parent), look_(look) {
        readout_accessible::install(this);
        this->setAttribute(Qt::WA_TransparentForMouseEvents);
        scaleTo(1);
    }

protected:
    double scale() const { return scale_; }
    // To the picture's size now: its parent's.
    void scaleToPicture() {
        if (QWidget* area = this->parentWidget()) scaleTo(readoutScale(area->size()));
    }

private:
    void scaleTo(double scale) {
        if (scale == scale_) return;
        scale_ = scale;
        // The windows' Song face, also in the full-screen window, which has no
        // font of the main window's to pass on.
        this->setFont(songtiFont(look_.pointSize * scale));
        this->setStyleSheet(QStringLiteral("QLabel { color: %1; background: rgba(0, 0, 0, %2);"
                                           " padding: %3px %4px; border-radius: %5px; }")
                                .arg(QLatin1String(look_.colour))
                                .arg(look_.backgroundAlpha)
                                .arg(qRound(look_.padTop * scale))
                                .arg(qRound(look_.padSide * scale))
                                .arg(qRound(look_.radius * scale)));
    }

    ReadoutLook look_;
    double scale_ = 0;
};
