#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>

// What the screen shows in a widget's rectangle (the X server's pixels, so native windows
// drawn by libmpv are included).
QImage shoot(QWidget* widget, QRect area = {});
// The whole screen, or a part of it.
QImage shootScreen(QRect area = {});

struct Look {
    double brightness = 0;  // 0..1
    double saturation = 0;  // 0..1
    double blackShare = 0;  // pixels with no channel above 24
};

// except: a rectangle of the image left out (the status line).
Look look(const QImage& image, QRect except = {});

bool colourful(const Look& l);
