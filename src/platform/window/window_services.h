#pragma once

#include <QString>

class QWidget;

// What the windows ask of the desktop: stacking (opening web addresses is
// browser_launch.h).
namespace WindowServices {

// Keeps the window above all others (or not), leaving it where it is: the
// native window stays the same one, so nothing flickers.
void setStaysOnTop(QWidget* window, bool onTop);

}  // namespace WindowServices
