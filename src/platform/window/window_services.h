#pragma once

#include <QString>

class QWidget;

// What the windows ask of the desktop: stacking and opening web addresses.
namespace WindowServices {

// Keeps the window above all others (or not), leaving it where it is: the
// native window stays the same one, so nothing flickers.
void setStaysOnTop(QWidget* window, bool onTop);

// Opens a web address in the desktop's browser; false when none could be started.
bool openWebAddress(const QString& address);

}  // namespace WindowServices
