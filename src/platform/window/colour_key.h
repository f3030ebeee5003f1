#pragma once

#include <QColor>

class QWidget;

// Gives the window the shape of everything in it that is not painted in the
// key colour: those pixels are neither drawn nor clickable, as on a layered
// window with a colour key. Call it again when what the window shows changes
// its outline.
void applyColourKeyShape(QWidget* window, const QColor& key);
