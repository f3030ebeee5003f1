#pragma once

#include <QFont>
#include <QLabel>
#include <QRect>
#include <QStringList>

// Window geometry is laid out in twips, 1440 to the inch: 15 twips make one
// device-independent pixel (Qt scales those for high-DPI screens).
constexpr int twips(int value) { return (value + (value >= 0 ? 7 : -7)) / 15; }
inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twips(left), twips(top), twips(width), twips(height));
}

// The faces that "宋体" is drawn in, best first: the Song (Ming) style faces,
// then the sans faces.
QStringList songtiSubstitutes();

// The windows' font, "宋体", with substitutes found on Linux desktops so that
// every text renders (never as boxes) where SimSun itself is missing.
// pointSize 9 is the size a control gets when it names none.
QFont songtiFont(double pointSize = 9.0, bool bold = false);

// Grows a label, keeping its top-left corner, until its whole text shows in
// the font it really uses, but never past `limit` (in its parent's
// coordinates) and never below the size it was given. The windows' sizes
// leave no room to spare; some faces run a little wider or taller.
// Returns the size the label would need to show all of its text.
QSize growLabelToText(QLabel* label, const QRect& limit);
