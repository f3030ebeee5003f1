#pragma once

#include <QPoint>

class QWidget;

// Where the window's top-left corner (its frame's, like QWidget::pos()) really
// is on the screen, as the display server has it. Qt's own idea can be stale:
// a window manager that places a new window itself sends no word of it that
// Qt takes, and Qt then believes the window is still where it was made (0,0).
// Qt's idea where the display server cannot be asked (not X11).
QPoint windowOriginOnScreen(const QWidget* window);
