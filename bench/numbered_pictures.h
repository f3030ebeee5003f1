#pragma once

#include <QImage>
#include <QString>
#include <vector>

// The pictures of a recording made by tools/corpus/make-corpus, whose frames carry their
// numbers, as ffmpeg decodes them: what a player must show. A picture seen on the screen is
// taken as the recording's frame when its number can be read and it looks like ffmpeg's decode
// of that frame on a coarse grid (scaling and the screen's colour conversion leave it within a
// few levels; a picture decoded from pieces, grey or smeared over whole slices, is far off).
class NumberedPictures {
public:
    explicit NumberedPictures(const QString& recording);
    bool ok() const { return !frames_.empty(); }
    int frameCount() const { return int(frames_.size()); }

    // seen: exactly the picture's rectangle on the screen.
    bool isExact(const QImage& seen) const;
    // How far a picture is from the frame its number names (mean luma levels), or -1 when
    // no number can be read.
    double distance(const QImage& seen) const;

private:
    std::vector<std::vector<double>> frames_;  // grey grid per frame, full-range levels
};
