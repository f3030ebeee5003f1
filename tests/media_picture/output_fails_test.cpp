// A video output that cannot start is survived: on a display without GLX, in an environment
// whose Mesa offers no OpenGL at all, the player is told to try libmpv's GPU output first. It
// declines, the X11 output shows the picture, and nothing else in the process is disturbed:
// descriptor 0 stays on /dev/null, another window of the program still draws, and later switches
// show their channels.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTest>

#include "picture_probe.h"
#include "platform/media/picture/picture_area.h"
#include "player_test_support.h"

namespace {

bool descriptorZeroIsDevNull() {
    struct stat zero = {}, null = {};
    return fstat(0, &zero) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(zero.st_mode) &&
           zero.st_rdev == null.st_rdev;
}

// A plain window of the program's own, filled with one colour by Qt.
struct OtherWindow {
    OtherWindow() {
        widget.setAutoFillBackground(true);
        QPalette red = widget.palette();
        red.setColor(QPalette::Window, QColor(200, 30, 30));
        widget.setPalette(red);
        widget.setGeometry(700, 100, 200, 150);
        widget.show();
    }
    bool draws() {
        widget.update();
        QTest::qWait(50);
        const QImage shot = shoot(&widget);
        int red = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 80 && c.blue() < 80) ++red;
            }
        return red > shot.width() * shot.height() * 9 / 10;
    }
    QWidget widget;
};

TEST(FailingVideoOutput, TheNextOutputShowsThePictureAndNothingElseIsDisturbed) {
    ASSERT_EQ(qgetenv("QUORVANE_VIDEO_OUTPUT"), "gpu,x11") << "the test's environment";
    ASSERT_TRUE(station().ok()) << station().errorString().toStdString();
    ASSERT_TRUE(descriptorZeroIsDevNull() || fcntl(0, F_GETFD) == -1);
    OtherWindow other;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other.widget));
    ASSERT_TRUE(other.draws());

    PlayerUnderTest t;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.player.get()));
    auto* picture = t.player->findChild<PictureArea*>();
    ASSERT_NE(picture, nullptr);
    for (const QString& url : {station().hlsUrl(0), station().hlsUrl(1), station().hlsUrl(0)}) {
        SCOPED_TRACE(url.toStdString());
        t.player->setURL(url);
        EXPECT_EQ(t.player->engineProperty("vo"), "gpu,x11") << "the GPU output is tried first";
        ASSERT_TRUE(t.waitForState(PlayState::Playing)) << t.player->statusText().toStdString();
        EXPECT_EQ(t.player->engineProperty("current-vo"), "x11");
        ASSERT_TRUE(QTest::qWaitFor([&] { return colourful(look(shoot(picture))); }, 10000))
            << "no picture";
        const QImage first = shoot(picture);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shoot(picture) != first; }, 5000))
            << "the picture stands still";
        EXPECT_TRUE(descriptorZeroIsDevNull()) << "descriptor 0 was taken from /dev/null";
        EXPECT_TRUE(other.draws()) << "the program's other window no longer draws";
    }
}

}  // namespace
