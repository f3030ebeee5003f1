// What the viewer sees in the video area on a real X display: the channel's moving picture,
// black (never the channel before) from the moment another channel is picked, the status over
// the picture, full screen and back, and a control bar whose buttons show at rest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "fixtures/http_test_server.h"
#include "picture_probe.h"
#include "platform/media/picture/mini_control_bar.h"
#include "platform/media/picture/picture_area.h"
#include "platform/media/picture/picture_notice.h"
#include "platform/media/picture/status_overlay.h"
#include "platform/media/picture/video_layers.h"
#include "player_test_support.h"

namespace {

class Picture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(station().ok()) << station().errorString().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(t.player.get()));
        picture = t.player->findChild<PictureArea*>();
        ASSERT_NE(picture, nullptr);
        surface = t.player->findChild<VideoLayers*>();
        ASSERT_NE(surface, nullptr) << "a real display gets a native picture";
    }
    // Plays the channel until its moving picture is in the video area.
    void playUntilSeen(const QString& url) {
        t.player->setURL(url);
        ASSERT_TRUE(t.waitForState(PlayState::Playing)) << t.player->statusText().toStdString();
        ASSERT_TRUE(QTest::qWaitFor([&] { return colourful(look(shoot(picture))); }, 10000))
            << "brightness " << look(shoot(picture)).brightness;
        const QImage first = shoot(picture);
        EXPECT_TRUE(QTest::qWaitFor([&] { return shoot(picture) != first; }, 5000))
            << "the picture stands still";
    }

    PlayerUnderTest t;
    PictureArea* picture = nullptr;
    VideoLayers* surface = nullptr;
};

TEST_F(Picture, FullScreenShowsTheChannelAndEscapeBringsItBackStillPlaying) {
    playUntilSeen(station().hlsUrl(0));

    t.player->setFullScreen(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picture));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto middle = [&] {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, screen.width() / 4, screen.height() / 4, screen.width() / 2,
                         screen.height() / 2)
            .toImage();
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return colourful(look(middle())); }, 10000))
        << "the middle of the screen shows no picture";

    QTest::keyClick(picture, Qt::Key_Escape);
    ASSERT_FALSE(t.player->fullScreen());
    EXPECT_TRUE(QTest::qWaitFor([&] { return colourful(look(shoot(picture))); }, 10000));
    const QImage back = shoot(picture);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shoot(picture) != back; }, 5000));
    EXPECT_EQ(t.player->playState(), PlayState::Playing) << t.player->statusText().toStdString();
}

// In full screen the readouts over the picture grow with it: as large for the
// screen as they are for the picture in the window.
TEST_F(Picture, ReadoutsScaleWithThePictureInFullScreen) {
    playUntilSeen(station().hlsUrl(0));
    auto* notice = picture->notice();
    auto* status = picture->overlay();
    struct Seen {
        QSize picture;
        double noticePoints, statusPoints;
        QRect noticeBox, statusBox;
    };
    auto readouts = [&] {
        t.player->showNotice(QStringLiteral("没有第 12 个频道"), 60000);
        status->showStatus(QStringLiteral("正在重新连接…"));
        return Seen{picture->size(), notice->font().pointSizeF(), status->font().pointSizeF(),
                    notice->geometry(), status->geometry()};
    };
    const Seen window = readouts();
    t.player->setFullScreen(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->size() != window.picture; }, 5000));
    const Seen full = readouts();
    const double grown = qMin(double(full.picture.width()) / window.picture.width(),
                              double(full.picture.height()) / window.picture.height());
    ASSERT_GT(grown, 2) << "a 1280 x 1024 screen";
    for (auto [inWindow, inFull] : {std::pair{window.noticePoints, full.noticePoints},
                                    std::pair{window.statusPoints, full.statusPoints}}) {
        EXPECT_GE(inFull, inWindow * (grown - 0.15)) << inWindow << " pt became " << inFull;
        EXPECT_LE(inFull, inWindow * (grown + 0.05)) << inWindow << " pt became " << inFull;
    }
    EXPECT_TRUE(QRect(QPoint(), full.picture).contains(full.noticeBox));
    EXPECT_TRUE(QRect(QPoint(), full.picture).contains(full.statusBox));
    EXPECT_EQ(notice->text(), QStringLiteral("没有第 12 个频道")) << "whole, not cut";
    t.player->setFullScreen(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return picture->size() == window.picture; }, 5000));
    EXPECT_EQ(notice->font().pointSizeF(), window.noticePoints) << "back to the window's size";
}

// A switch opens the next channel in the player's other engine, which draws into a window of
// its own: back and forth, each channel's moving picture is what shows.
TEST_F(Picture, SwitchingBackAndForthShowsEachChannelsMovingPicture) {
    // Both channels move (the MPEG-TS one shows still bars).
    for (const QString& url :
         {station().hlsUrl(0), station().hlsUrl(1), station().hlsUrl(0), station().hlsUrl(1)}) {
        SCOPED_TRACE(url.toStdString());
        playUntilSeen(url);
        EXPECT_EQ(t.player->engineProperty("path"), url);
    }
}

// The MPEG-TS channel shows colour bars: blue at the top right, black at the bottom right.
// Shown upside down or mirrored, those corners change places.
TEST_F(Picture, ThePictureIsUpright) {
    t.player->setURL(station().tsUrl(0));
    ASSERT_TRUE(t.waitForState(PlayState::Playing)) << t.player->statusText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return colourful(look(shoot(picture))); }, 10000));
    QTest::qWait(300);
    const QImage shot = shoot(picture);
    // The 4:3 picture fitted into the area.
    const int height = qMin(shot.height(), shot.width() * 3 / 4);
    const int width = height * 4 / 3;
    const QRect bars((shot.width() - width) / 2, (shot.height() - height) / 2, width, height);
    auto at = [&](double x, double y) {
        return shot.pixelColor(bars.x() + int(x * bars.width()), bars.y() + int(y * bars.height()));
    };
    const QColor topRight = at(0.93, 0.2);
    const QColor bottomRight = at(0.9, 0.9);
    const QColor topLeft = at(0.07, 0.2);
    EXPECT_TRUE(topRight.blue() > 120 && topRight.red() < 60 && topRight.green() < 60)
        << "top right " << topRight.name().toStdString();
    EXPECT_LT(qMax(bottomRight.red(), qMax(bottomRight.green(), bottomRight.blue())), 50)
        << "bottom right " << bottomRight.name().toStdString();
    EXPECT_TRUE(topLeft.red() > 120 && topLeft.green() > 120 && topLeft.blue() > 120)
        << "top left " << topLeft.name().toStdString();
}

struct DeadCase {
    const char* name;
    QString (*url)();
};

class PickingADeadChannel : public Picture, public ::testing::WithParamInterface<DeadCase> {};

TEST_P(PickingADeadChannel, ClearsThePictureAtOnceAndShowsTheErrorOnBlack) {
    playUntilSeen(station().hlsUrl(0));

    t.player->setURL(GetParam().url());
    // At once (as soon as the area is drawn again), status line aside.
    auto* overlay = picture->overlay();
    auto blackAroundStatus = [&] {
        const QRect status = overlay->isVisible() ? overlay->geometry() : QRect();
        return look(shoot(picture), status).blackShare > 0.99;
    };
    EXPECT_TRUE(QTest::qWaitFor(blackAroundStatus, 500))
        << "the channel before still shows; status " << t.player->statusText().toStdString();

    ASSERT_TRUE(t.waitForSettledFailure(30000));
    EXPECT_TRUE(t.player->statusText().contains(QStringLiteral("无法播放该频道")));
    ASSERT_TRUE(overlay->isVisible());
    QTest::qWait(300);  // the engine ended the channel before: nothing may draw again
    const QImage shot = shoot(picture);
    EXPECT_GT(look(shot, overlay->geometry()).blackShare, 0.99) << "around the error";
    // The error's text shows: light pixels inside the status line.
    const Look text = look(shoot(picture, overlay->geometry()));
    EXPECT_GT(text.brightness, 0.03) << "the error is not readable";
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, PickingADeadChannel,
    ::testing::Values(DeadCase{"StationLists", [] { return station().deadUrl(); }},
                      DeadCase{"RefusedPort",
                               [] { return HttpTestServer::refusedUrl("/live.ts"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The main window lays its buttons over the player's bottom edge; the native picture must not
// stand above them (Qt stacks native windows for the widgets above it).
TEST(PictureInAHostWindow, ControlsLaidOverThePictureStayVisible) {
    ASSERT_TRUE(station().ok());
    QWidget host;
    host.setFixedSize(425, 427);
    auto* player = new MediaPlayer(pageParams(), &host);
    player->setGeometry(0, 0, 420, 420);
    // As the main window's refresh button: its top 11 pixels lie over the picture.
    auto* button = new QToolButton(&host);
    button->setGeometry(283, 383, 104, 17);
    button->raise();
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    player->setURL(station().hlsUrl(0));
    auto* picture = player->findChild<PictureArea*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return colourful(look(shoot(picture))); }, 30000));
    QTest::qWait(500);  // a few frames more
    // What the screen shows there is the button as it draws itself.
    const QImage onScreen = shoot(button);
    const QImage drawn = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(onScreen.size(), drawn.size());
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor a = onScreen.pixelColor(x, y);
            const QColor b = drawn.pixelColor(x, y);
            if (qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) >
                48)
                ++differing;
        }
    EXPECT_LT(differing, drawn.width() * drawn.height() / 20) << "the picture covers the button";
}

TEST_F(Picture, BarButtonsShowAtRestInTheirSize) {
    auto* bar = t.player->findChild<MiniControlBar*>();
    ASSERT_NE(bar, nullptr);
    QCursor::setPos(t.player->mapToGlobal(QPoint(10, 10)));  // nothing hovered
    for (int playing : {0, 1}) {
        bar->setPlaying(playing);
        QTest::qWait(100);
        const QColor background = bar->palette().color(QPalette::Window);
        for (QToolButton* button : bar->findChildren<QToolButton*>()) {
            ASSERT_LE(button->height(), bar->height());
            const QImage image = shoot(button);
            // The icon's own pixels: clearly lighter than the bar.
            int lit = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y).value() > background.value() + 80) ++lit;
            EXPECT_GE(lit, image.width() * image.height() / 12)
                << button->toolTip().toStdString() << " playing " << playing;
        }
    }
}

}  // namespace
