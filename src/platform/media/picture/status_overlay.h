#pragma once

#include "platform/media/picture/readout_label.h"
#include "platform/window/text_block_label.h"

// The status line over the picture (connecting, buffering, errors): the player
// shows no dialogs, so this is where the viewer learns what is going on.
class StatusOverlay : public ReadoutLabel<TextBlockLabel> {
    Q_OBJECT
public:
    explicit StatusOverlay(QWidget* parent);

    // Shows the text centred over the parent; an empty text hides the line.
    void showStatus(const QString& text);
    // Keeps the line centred, in the size for the picture's, after the parent
    // changed size.
    void place();
};
