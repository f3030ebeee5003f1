#include "platform/media/picture/readout_label.h"

namespace {
// The picture in the main window: the player's 420 x 420 less its control bar.
constexpr double kWindowPictureWidth = 420, kWindowPictureHeight = 394;
}  // namespace

double readoutScale(const QSize& picture) {
    const double scale =
        qMin(picture.width() / kWindowPictureWidth, picture.height() / kWindowPictureHeight);
    // In steps of a tenth, so that a pixel more or less does not change the look.
    return qMax(1.0, std::floor(scale * 10) / 10);
}
