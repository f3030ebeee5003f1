#pragma once

#include <QSlider>

// The back buffer of a live channel as a small bar, the picture's place on it: a click puts
// the picture there, the handle drags it, and with the focus the arrow keys, PageUp/PageDown,
// Home and End move it. Seconds of the stream's own time.
class TimeBar : public QSlider {
    Q_OBJECT
public:
    explicit TimeBar(QWidget* parent);

    // What the buffer holds and where the picture is; left alone while the viewer drags.
    void showPlace(double start, double live, double position);

signals:
    void placeChosen(double position);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    double start_ = 0;
};
