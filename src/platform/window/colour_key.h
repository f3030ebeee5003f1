#pragma once

#include <QColor>
#include <QPixmap>

class QWidget;

// Gives the window the shape of everything in it that is not painted in the
// key colour: those pixels are neither drawn nor clickable, as on a layered
// window with a colour key. Call it again when what the window shows changes
// its outline.
void applyColourKeyShape(QWidget* window, const QColor& key);

// Before the window is first shown. On X11 the shape cuts the window itself;
// elsewhere (Wayland) a window's shape only limits where it takes input, so
// the window is drawn with an alpha channel and what lies outside its shape
// stays clear. There the window paints no background of its own.
void prepareColourKeyWindow(QWidget* window);

// A picture for such a window. Where the window is drawn with an alpha channel
// its key-coloured pixels are made clear, so that they never reach the screen
// (the shape clips most painting, but not a frame drawn before or while it is
// set); on X11 the picture is returned as it is.
QPixmap keyedPicture(QPixmap picture, const QColor& key);
