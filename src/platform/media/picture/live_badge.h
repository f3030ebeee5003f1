#pragma once

#include <QLabel>

#include "platform/media/picture/readout_label.h"

// A readout that stays in the top right corner of the picture while what it tells holds: a
// recording that runs, a picture behind live. It changes every second, so a screen reader
// hears it once as it appears, and reads its text when asked.
class LiveBadge : public ReadoutLabel<QLabel> {
    Q_OBJECT
public:
    // row: 0 for the top line, 1 for the one under it.
    LiveBadge(const char* colour, int row, QWidget* parent);

    // An empty text hides the badge.
    void showText(const QString& text);
    // Keeps the badge in its corner, in the size for the picture's.
    void place();

private:
    int row_;
};
