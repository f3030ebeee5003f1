// The main window on a real X display, stepping through the live station's channels with the
// TV keys: the list names a channel before it opens, and the picture on the screen is only ever
// that of the channel named.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>

#include "fixtures/live_station.h"
#include "fixtures/play_state_printer.h"
#include "platform/browser/browser_control.h"
#include "platform/media/picture/picture_area.h"
#include "platform/media/player/media_player.h"
#include "player/mainfrm.h"
#include "player/player_page.h"
#include "startup/module1.h"
#include "windows/window_test_support.h"

namespace {

constexpr int kWait = 30000;

void sendKey(QWidget* target, QEvent::Type type, int key) {
    QKeyEvent event(type, key, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QWidget* focus(QWidget* window) {
    return QApplication::focusWidget() ? QApplication::focusWidget() : window;
}

// The X server's pixels where the picture lies: libmpv's own windows included.
QImage shot(QWidget* picture) {
    const QPoint at = picture->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, at.x(), at.y(), picture->width(), picture->height())
        .toImage();
}

// The MPEG-TS channel's colour bars where its 4:3 picture lies: blue at the top right,
// grey-white at the top left, black at the bottom right.
bool showsTheBars(const QImage& image) {
    if (image.isNull()) return false;
    const int height = qMin(image.height(), image.width() * 3 / 4);
    const int width = height * 4 / 3;
    const QRect bars((image.width() - width) / 2, (image.height() - height) / 2, width, height);
    auto at = [&](double x, double y) {
        return image.pixelColor(bars.x() + int(x * bars.width()),
                                bars.y() + int(y * bars.height()));
    };
    const QColor topRight = at(0.93, 0.2), topLeft = at(0.07, 0.2), bottomRight = at(0.9, 0.9);
    return topRight.blue() > 120 && topRight.red() < 60 && topRight.green() < 60 &&
           topLeft.red() > 120 && topLeft.green() > 120 && topLeft.blue() > 120 &&
           qMax(bottomRight.red(), qMax(bottomRight.green(), bottomRight.blue())) < 50;
}

// Some of the picture is neither black nor the bars: another channel's picture.
bool showsAnotherPicture(const QImage& image) {
    if (image.isNull() || showsTheBars(image)) return false;
    int lit = 0;
    for (int y = 0; y < image.height(); y += 8)
        for (int x = 0; x < image.width(); x += 8)
            if (qGray(image.pixel(x, y)) > 60) ++lit;
    return lit > 20;
}

// Stepping on from the channel that plays: while the key is held and the list names the next
// channel, the picture of the one left showed under that name until the next one opened (and a
// channel just opened, stepped past, showed its first picture under the name after it).
TEST(ZappingPicture, ThePictureShownIsAlwaysThatOfTheChannelNamed) {
    QStandardPaths::setTestModeEnabled(true);
    LiveStation live;
    ASSERT_TRUE(live.ok()) << live.errorString().toStdString();
    CatalogueStation station;
    Module1::ChannelNames.assign({LiveStation::placeholderName(), LiveStation::hlsChannelName(0),
                                  LiveStation::hlsChannelName(1), LiveStation::tsChannelName(0)});
    Module1::ChannelUrls.assign(
        {QStringLiteral("-"), live.hlsUrl(0), live.hlsUrl(1), live.tsUrl(0)});
    mainfrm window;
    window.datafresh();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    MediaPlayer* player = pagePlayer(*window.WebBrowser);
    ASSERT_NE(player, nullptr);
    auto* picture = player->findChild<PictureArea*>();
    ASSERT_NE(picture, nullptr);
    QComboBox& list = *window.Combo1;
    const QString bars = LiveStation::tsChannelName(0);
    const int barsRow = list.findText(bars);
    ASSERT_GE(barsRow, 0);

    // Onto the bars' channel by a step from the row before it.
    list.setCurrentIndex((barsRow + list.count() - 1) % list.count());
    window.Combo1_Click();
    sendKey(focus(&window), QEvent::KeyPress, Qt::Key_PageDown);
    sendKey(focus(&window), QEvent::KeyRelease, Qt::Key_PageDown);
    ASSERT_EQ(list.currentText(), bars);
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsTheBars(shot(picture)); }, kWait))
        << player->playState() << " " << player->statusText().toStdString();

    int shots = 0, barsUnderAnotherName = 0;
    auto look = [&] {
        const QImage image = shot(picture);
        ++shots;
        if (showsTheBars(image) && list.currentText() != bars) ++barsUnderAnotherName;
        return image;
    };
    // Held down: the list names the next channel, which opens once the key is let go.
    sendKey(focus(&window), QEvent::KeyPress, Qt::Key_PageDown);
    ASSERT_NE(list.currentText(), bars);
    const QString next = list.currentText();
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(20);
        look();
    }
    sendKey(focus(&window), QEvent::KeyRelease, Qt::Key_PageDown);
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsAnotherPicture(look()); }, kWait))
        << "the next channel's picture never showed: " << player->statusText().toStdString();
    EXPECT_EQ(list.currentText(), next);
    EXPECT_EQ(barsUnderAnotherName, 0) << "of " << shots << " shots";
}

}  // namespace
