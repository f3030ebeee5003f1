#pragma once

#include <QColor>

class QWidget;

// Gives the window the shape of everything in it that is not painted in the
// key colour: those pixels are neither drawn nor clickable, as on a layered
// window with a colour key. Call it again when what the window shows changes
// its outline.
void applyColourKeyShape(QWidget* window, const QColor& key);

// Before the window is first shown. On X11 the shape cuts the window itself;
// elsewhere (Wayland) a window's shape only limits where it takes input, so
// the window is drawn with an alpha channel and what lies outside its shape
// stays clear.
void prepareColourKeyWindow(QWidget* window);
