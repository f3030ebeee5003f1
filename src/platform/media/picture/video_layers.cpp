/*
 * Blanks the picture by hiding the widget, judged against its parent, so a hidden window alone
 * does not count as blank.
 */
#include "platform/media/picture/video_layers.h"

void VideoLayers::detach(int) {}

void VideoLayers::blank() { hide(); }

void VideoLayers::showFrames() {
    if (isBlank()) show();
}

bool VideoLayers::isBlank() const { return !isVisibleTo(parentWidget()); }
