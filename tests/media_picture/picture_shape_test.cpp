// The picture keeps its shape on a real X display: it grows or shrinks to fit the player's area
// and the full screen, with black bars where the shapes differ, whatever the channel's size and
// pixel shape (720x576 broadcast with a 16:9 flag).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <cmath>

#include "picture_probe.h"
#include "platform/media/picture/picture_area.h"
#include "player_test_support.h"

namespace {

struct ShapeCase {
    const char* name;
    const char* size;    // the stream's pixels
    const char* aspect;  // the display aspect flag in the stream, "" for square pixels
    double shape;        // width / height as shown
};

// How bright a line of pixels is: the mean of each pixel's brightest channel, 0..255.
double level(const QImage& image, int at, bool row) {
    const int n = row ? image.width() : image.height();
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const QColor c = row ? image.pixelColor(i, at) : image.pixelColor(at, i);
        sum += qMax(c.red(), qMax(c.green(), c.blue()));
    }
    return sum / n;
}

// The lines of the bars are black and those of the picture are not. Lines within a few pixels
// of the picture's edge are not judged (scaling blurs them).
void expectFitted(const QImage& shot, double shape, const std::string& where) {
    const double areaW = shot.width(), areaH = shot.height();
    double w = areaW, h = areaW / shape;
    if (h > areaH) {
        h = areaH;
        w = areaH * shape;
    }
    const QRect picture(qRound((areaW - w) / 2), qRound((areaH - h) / 2), qRound(w), qRound(h));
    constexpr int kEdge = 4;
    int wrong = 0;
    std::string first;
    for (bool row : {true, false}) {
        const int lines = row ? shot.height() : shot.width();
        const int from = row ? picture.top() : picture.left();
        const int to = row ? picture.bottom() : picture.right();
        for (int at = 0; at < lines; ++at) {
            if (std::abs(at - from) < kEdge || std::abs(at - to) < kEdge) continue;
            const bool inPicture = at > from && at < to;
            const double l = level(shot, at, row);
            if (inPicture ? l > 40 : l < 12) continue;
            if (wrong++ == 0)
                first = std::string(row ? "row " : "column ") + std::to_string(at) + " at level " +
                        std::to_string(int(l)) + (inPicture ? " inside" : " outside") +
                        " the picture";
        }
    }
    EXPECT_EQ(wrong, 0) << where << ": expected the picture at " << picture.x() << ","
                        << picture.y() << " " << picture.width() << "x" << picture.height()
                        << " in " << shot.width() << "x" << shot.height() << "; first: " << first;
}

class PictureShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PictureShape, FitsTheAreaAndTheFullScreenWithBlackBars) {
    LiveStation::Options options;
    options.hlsChannels = 1;
    options.tsChannels = 0;
    options.pictureSize = QString::fromLatin1(GetParam().size);
    options.displayAspect = QString::fromLatin1(GetParam().aspect);
    LiveStation shapedStation(options);
    ASSERT_TRUE(shapedStation.ok()) << shapedStation.errorString().toStdString();

    PlayerUnderTest t;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.player.get()));
    auto* picture = t.player->findChild<PictureArea*>();
    ASSERT_NE(picture, nullptr);
    t.player->setURL(shapedStation.hlsUrl(0));
    ASSERT_TRUE(t.waitForState(PlayState::Playing)) << t.player->statusText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return colourful(look(shoot(picture))); }, 10000));
    QTest::qWait(500);  // a few frames at the final size
    expectFitted(shoot(picture), GetParam().shape, "in the window");

    t.player->setFullScreen(true);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return colourful(look(
                shootScreen(QRect(screen.width() / 2 - 50, screen.height() / 2 - 50, 100, 100))));
        },
        10000));
    QTest::qWait(800);
    expectFitted(shootScreen(), GetParam().shape, "full screen");
    t.player->setFullScreen(false);
}

INSTANTIATE_TEST_SUITE_P(Channels, PictureShape,
                         ::testing::Values(ShapeCase{"FourThree", "640x480", "", 4.0 / 3},
                                           ShapeCase{"Wide", "640x360", "", 16.0 / 9},
                                           ShapeCase{"BroadcastWide", "720x576", "16:9", 16.0 / 9},
                                           ShapeCase{"Portrait", "360x480", "", 3.0 / 4}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
