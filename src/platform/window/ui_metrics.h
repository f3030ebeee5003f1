#pragma once

#include <QFont>
#include <QRect>

// Window geometry is laid out in twips, 1440 to the inch: 15 twips make one
// device-independent pixel (Qt scales those for high-DPI screens).
constexpr int twips(int value) { return (value + (value >= 0 ? 7 : -7)) / 15; }
inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

// The windows' font, "宋体", with substitutes found on Linux desktops so that
// every text renders (never as boxes) where SimSun itself is missing.
// pointSize 9 is the size a control gets when it names none.
QFont songtiFont(double pointSize = 9.0, bool bold = false);
