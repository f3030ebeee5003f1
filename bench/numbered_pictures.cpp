/*
 * Decodes the whole recording once into a small grey grid per frame, then measures screen pictures
 * against those grids. The number read from a picture is the index of the grid it is compared
 * with, so the grids must stay in frame order.
 */
#include "numbered_pictures.h"

#include <QProcess>
#include <cmath>

#include "fixtures/frame_number.h"

namespace {

constexpr int kGridW = 32;
constexpr int kGridH = 18;
// Mean luma levels between a picture on the screen and ffmpeg's decode of its frame.
constexpr double kMostDistance = 12;

std::vector<double> greyGrid(const QImage& picture) {
    // Ignoring the aspect ratio forces exactly 32x18 cells, which distance() relies on when it
    // indexes both grids together.
    const QImage small =
        picture.convertToFormat(QImage::Format_RGB32)
            .scaled(kGridW, kGridH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    std::vector<double> grid;
    grid.reserve(kGridW * kGridH);
    for (int y = 0; y < kGridH; ++y)
        for (int x = 0; x < kGridW; ++x) {
            const QRgb p = small.pixel(x, y);
            grid.push_back(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
        }
    return grid;
}

}  // namespace

NumberedPictures::NumberedPictures(const QString& recording) {
    // In RGB, as the screen shows it, and turned into grey the same way.
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg",
                 {"-v", "error", "-nostdin", "-i", recording, "-map", "0:v:0", "-vf",
                  QStringLiteral("scale=%1:%2:flags=area,format=rgb24").arg(kGridW).arg(kGridH),
                  "-f", "rawvideo", "-"});
    // A failed decode, or one longer than five minutes, leaves frames_ empty, which makes ok()
    // false and every distance -1.
    if (!ffmpeg.waitForFinished(300000) || ffmpeg.exitCode() != 0) return;
    const QByteArray raw = ffmpeg.readAllStandardOutput();
    const int size = kGridW * kGridH;
    // A frame is 3 * 576 = 1728 bytes of rgb24; an incomplete one at the end is left out.
    for (qsizetype at = 0; at + 3 * size <= raw.size(); at += 3 * size) {
        std::vector<double> grid(size);
        const auto* rgb = reinterpret_cast<const unsigned char*>(raw.constData() + at);
        for (int i = 0; i < size; ++i)
            grid[size_t(i)] = 0.299 * rgb[3 * i] + 0.587 * rgb[3 * i + 1] + 0.114 * rgb[3 * i + 2];
        frames_.push_back(std::move(grid));
    }
}

double NumberedPictures::distance(const QImage& seen) const {
    const int frame = frameNumberIn(seen);
    // A number past the recording's last frame is turned away too, before it serves as an index.
    if (frame < 0 || frame >= int(frames_.size())) return -1;
    const std::vector<double> grid = greyGrid(seen);
    const std::vector<double>& wanted = frames_[size_t(frame)];
    double sum = 0;
    for (size_t i = 0; i < grid.size(); ++i) sum += std::abs(grid[i] - wanted[i]);
    return sum / double(grid.size());
}

bool NumberedPictures::isExact(const QImage& seen) const {
    const double d = distance(seen);
    // The lower bound matters: without it, the -1 for an unknown frame would pass as a close
    // match.
    return d >= 0 && d <= kMostDistance;
}
