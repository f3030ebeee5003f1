#pragma once

class QMessageBox;

// Room the window manager's title bar takes besides the title itself: the
// window's icon, its buttons (minimise, maximise, close) and their margins.
constexpr int kTitleBarRoom = 140;

// Gives a message box the windows' font and makes it at least as wide as its
// title needs in the title bar: a box with a short text would otherwise be
// narrower than its own title, and the window manager would cut the title.
// Call after the title, text and buttons are set, before the box is shown.
void dressMessageBox(QMessageBox& box);
