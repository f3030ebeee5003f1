#pragma once

#include <QLabel>

// The status line over the picture (connecting, buffering, errors): the player
// shows no dialogs, so this is where the viewer learns what is going on.
class StatusOverlay : public QLabel {
    Q_OBJECT
public:
    explicit StatusOverlay(QWidget* parent);

    // Shows the text centred over the parent; an empty text hides the line.
    void showStatus(const QString& text);
    // Keeps the line centred after the parent changed size.
    void place();
};
