// The program in a Wayland desktop session, with XWayland and without: it takes XWayland where
// there is one; the channel's moving picture shows inside the main window, full screen shows
// it over the whole screen and Esc brings it back; the skinned options window keeps its shape
// (its see-through colour never shows on the screen). The pixels are read back from the X
// window (XWayland), from the program's own GL surface (Wayland alone) and from the
// compositor's screen.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>

#include "fixtures/play_state_printer.h"
#include "options/clickable_label.h"
#include "options/options.h"
#include "platform/media/player/media_player.h"
#include "platform/media/picture/picture_area.h"
#include "platform/media/picture/render_surface.h"
#include "player/mainfrm.h"
#include "player/player_page.h"
#include "wayland_session_test_support.h"
#include "window_test_support.h"

WestonSession* westonSession = nullptr;

namespace {

std::unique_ptr<LiveStation> sharedStation;

bool withXWayland() { return !qEnvironmentVariableIsEmpty("DISPLAY"); }

bool colourful(const QImage& image) {
    if (image.isNull()) return false;
    double value = 0, saturation = 0;
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            value += c.valueF();
            saturation += c.hsvSaturationF();
            ++n;
        }
    return n && value / n > 0.05 && saturation / n > 0.05;
}

// A window's own pixels, children included, as the X server holds them. (QScreen::grabWindow
// reads the root window's pixels instead, and XWayland's root shows nothing.)
QImage xWindowPixels(WId window, const QRect& area) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return {};
    xcb_connection_t* connection = x11->connection();
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(window), area.x(),
                      area.y(), area.width(), area.height(), ~0u),
        nullptr);
    if (!reply) return {};
    QImage image;
    if (reply->depth == 24 && xcb_get_image_data_length(reply) >= area.width() * area.height() * 4)
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), QImage::Format_RGB32)
                    .copy();
    std::free(reply);
    return image;
}

}  // namespace

LiveStation& liveStation() {
    if (!sharedStation) sharedStation = std::make_unique<LiveStation>();
    return *sharedStation;
}

void stopLiveStation() { sharedStation.reset(); }

namespace {

// How many rows of the screen a window that just appeared takes, its frame included: the rows
// where most of the window's width changed against the screen before.
int rowsShown(const QImage& before, const QImage& after, int width) {
    if (before.isNull() || before.size() != after.size()) return -1;
    int rows = 0;
    for (int y = 0; y < after.height(); ++y) {
        int changed = 0;
        for (int x = 0; x < after.width(); ++x)
            if (after.pixel(x, y) != before.pixel(x, y)) ++changed;
        if (changed > width / 2) ++rows;
    }
    return rows;
}

// The screen once it stands still (and shows what `wanted` asks for): the same picture in
// three readings running. The desktop fades in after the compositor starts and a window that
// went fades out, and a fade can hold one picture for two readings. Null, with a failure, if
// that never comes.
QImage stillScreen(const char* what, const std::function<bool(const QImage&)>& wanted = {}) {
    QImage last;
    int same = 0;
    const bool still = QTest::qWaitFor(
        [&] {
            const QImage now = westonSession->screenshot();
            const bool again = !now.isNull() && now == std::exchange(last, now);
            same = again && (!wanted || wanted(now)) ? same + 1 : 0;
            return same == 2;
        },
        60000);
    if (!still) {
        ADD_FAILURE() << "the screen never stood still " << what;
        return {};
    }
    return last;
}

// The compositor's panel across the top of the screen, whose clock changes by itself.
constexpr int kPanelRows = 40;

// Whether the screen below the panel shows `before` again once the window that was shown over
// it hid (after its fade). If not, something else changed meanwhile, and what was read against
// `before` counted that too.
bool screenReturnsTo(const QImage& before) {
    const QRect below(0, kPanelRows, before.width(), before.height() - kPanelRows);
    return QTest::qWaitFor(
        [&] { return westonSession->screenshot().copy(below) == before.copy(below); }, 20000);
}

// Shows the window and returns the rows it takes on the screen, once the screen has stopped
// changing (the frame may come a moment after the window). Read again over a new picture of
// the screen until the rest of the screen kept still meanwhile.
int rowsTakenBy(QWidget& window) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        const QImage before = stillScreen("before the window shows");
        if (before.isNull()) return -1;
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) return -1;
        const QImage shown = stillScreen("with the window shown", [&](const QImage& now) {
            return rowsShown(before, now, window.width()) > window.height();
        });
        window.hide();
        if (shown.isNull()) return -1;
        const int rows = rowsShown(before, shown, window.width());
        if (screenReturnsTo(before)) return rows;
    }
    ADD_FAILURE() << "the rest of the screen kept changing while the window was shown";
    return -1;
}

// The window manager's title bar (drawn by the program itself on Wayland, by weston for an X
// window) is how a mouse moves, minimises and closes the window: the main window has one as
// tall as that of a plain window.
TEST(Session, TheMainWindowHasATitleBarAsAPlainWindowHas) {
    CatalogueStation catalogue;
    QWidget plain;
    plain.setWindowTitle(QStringLiteral("plain"));
    plain.resize(425, 427);
    const int plainRows = rowsTakenBy(plain);
    ASSERT_GT(plainRows, plain.height() + 10) << "a plain window shows no title bar here";

    mainfrm window;
    const int mainRows = rowsTakenBy(window);
    // A row or two of shadow may differ; a title bar is some twenty.
    EXPECT_NEAR(mainRows - window.height(), plainRows - plain.height(), 3)
        << "the main window's frame: " << mainRows << " rows for " << window.height()
        << " inside; a plain window's: " << plainRows << " for " << plain.height();
}

TEST(Session, TheProgramRunsThroughXWaylandWhereThereIsOne) {
    EXPECT_EQ(QGuiApplication::platformName(),
              withXWayland() ? QStringLiteral("xcb") : QStringLiteral("wayland"));
}

// --- The options window's shape -------------------------------------------------

// The key colour itself, or a mix of it into another colour: yellow with a little of something
// else (the skin has neither).
bool yellowish(QRgb pixel) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return r > 150 && g > 150 && std::abs(r - g) < 48 && b < std::min(r, g) * 6 / 10;
}

// A window's size as the X server has it. (Its place there is not where weston shows it.)
QSize xWindowSize(WId window) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) return {};
    xcb_connection_t* c = x11->connection();
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(window)), nullptr);
    QSize size;
    if (geometry) size = QSize(geometry->width, geometry->height);
    std::free(geometry);
    return size;
}

// What lay below shows through: the same pixel, or (under XWayland, where weston's window
// manager draws a drop shadow around the window's rectangle) a shade of it. Never the skin's
// white ground, black or the key colour.
bool showsThrough(QRgb now, QRgb below) {
    if (!withXWayland()) return now == below;
    const int n[] = {qRed(now), qGreen(now), qBlue(now)};
    const int b[] = {qRed(below), qGreen(below), qBlue(below)};
    for (int i = 0; i < 3; ++i)
        if (n[i] > b[i] + 2 || n[i] < b[i] * 4 / 10) return false;
    return true;
}

// The options window's see-through colour fills its corners and the margins of its skin and
// tabs: none of it may reach the screen, mixed into the edge or not, and there the screen shows
// what lay below. At the scale QT_SCALE_FACTOR sets. It runs before the tests that play, whose
// pictures would be on the screen below.
TEST(OptionsInTheSession, TheOptionsWindowKeepsItsShape) {
    CatalogueStation station;  // no catalogue needed: the lists may stay empty
    mainfrm main;
    Options options(main, nullptr);

    // No client learns where weston shows its window (an X window's place on the X server is
    // not the one on the screen): the window is where the screen below the compositor's panel
    // (whose clock may change meanwhile) shows something other than what lay below or a
    // shadow of it. The skin reaches the window's top, right and bottom edges.
    const QRgb key = Options::keyColour().rgb() & 0xffffff;
    const int w = options.width(), h = options.height();
    const int skinLeft = options.CanTopmost->x();
    const QPoint corners[] = {QPoint(0, 0),
                              QPoint(skinLeft, 0),
                              QPoint(w - 1, 0),
                              QPoint(w - 1, h - 1),
                              QPoint(skinLeft, h - 1),
                              QPoint(0, h - 1),
                              QPoint(skinLeft / 2, h / 2 + 60)};
    qreal scale = 1;
    QSize size, xSize;
    QImage before, after;
    QRect drawn, window;
    int keyPixels = -1, mixed = -1;
    auto at = [&](QPoint p) {
        return window.topLeft() + QPoint(qMin(qRound(p.x() * scale), window.width() - 1),
                                         qMin(qRound(p.y() * scale), window.height() - 1));
    };
    auto seeThroughAt = [&](QPoint corner) {
        const QPoint p = at(corner);
        return after.rect().contains(p) && showsThrough(after.pixel(p), before.pixel(p));
    };
    auto look = [&] {
        after = westonSession->screenshot();
        if (after.size() != before.size()) return false;
        keyPixels = mixed = 0;
        drawn = QRect();
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x) {
                const QRgb pixel = after.pixel(x, y);
                if ((pixel & 0xffffff) == key)
                    ++keyPixels;
                else if (yellowish(pixel))
                    ++mixed;
                if (y >= kPanelRows && !showsThrough(pixel, before.pixel(x, y)))
                    drawn |= QRect(x, y, 1, 1);
            }
        window = QRect(drawn.right() + 1 - size.width(), drawn.top(), size.width(), size.height());
        return keyPixels == 0 && mixed == 0 && drawn.height() == size.height() &&
               std::all_of(std::begin(corners), std::end(corners), seeThroughAt);
    };
    // The window's pixels and its shape reach the screen a while after it is exposed (an X
    // window's shadow before its pixels). What is read against `before` holds only if the rest
    // of the screen kept still meanwhile: once the window hides, the screen is `before` again.
    bool kept = false;
    for (int attempt = 0; attempt < 3 && !kept; ++attempt) {
        before = stillScreen("before the options window shows");
        ASSERT_FALSE(before.isNull());
        if (attempt == 0)
            options.Form_Load();  // shapes and shows it, as its opening does
        else
            options.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&options));
        scale = options.devicePixelRatioF();
        size = (QSizeF(options.size()) * scale).toSize();
        if (withXWayland()) xSize = xWindowSize(options.winId());
        (void)QTest::qWaitFor(look, 20000);
        options.hide();
        kept = screenReturnsTo(before);
    }
    EXPECT_TRUE(kept) << "the rest of the screen kept changing while the options window showed";
    EXPECT_EQ(keyPixels, 0) << "the see-through colour shows on the screen";
    EXPECT_EQ(mixed, 0) << "the see-through colour is mixed into the window's edge";
    ASSERT_EQ(drawn.height(), size.height()) << "the options window is not shown whole";
    if (withXWayland()) {
        ASSERT_EQ(xSize, size);
    }
    // The tabs start 5 of the window's pixels in from its left edge.
    EXPECT_NEAR(drawn.left() - window.left(), 5 * scale, 1.0);
    for (const QPoint corner : corners) {
        const QPoint p = at(corner);
        EXPECT_TRUE(seeThroughAt(corner))
            << "not see-through at " << corner.x() << "," << corner.y() << ": "
            << after.pixelColor(p).name().toStdString() << " over "
            << before.pixelColor(p).name().toStdString();
    }
}

class InTheSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(liveStation().ok()) << liveStation().errorString().toStdString();
        catalogue.serveCatalogue({"标题", "一台", "二台"},
                                 {"-", liveStation().hlsUrl(0), liveStation().hlsUrl(1)});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.InitList();
        player = pagePlayer(*window.WebBrowser);
        ASSERT_NE(player, nullptr);
    }

    void pick(const QString& name) {
        window.Combo1->setCurrentIndex(window.Combo1->findText(name));
        window.Combo1_Click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player->playState() == PlayState::Playing; }, 30000))
            << "state " << player->playState() << ", " << player->statusText().toStdString();
    }

    // The picture in the main window as it shows there: the X window's own pixels under
    // XWayland, the program's GL surface under Wayland.
    QImage picture() {
        auto* area = player->findChild<PictureArea*>();
        if (!area) return {};
        if (withXWayland())
            return xWindowPixels(window.winId(),
                                 QRect(area->mapTo(&window, QPoint(0, 0)), area->size()));
        auto* surface = player->findChild<RenderSurface*>();
        return surface ? surface->grabFrame() : QImage();
    }

    void expectMovingPicture(const char* where) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return colourful(picture()); }, 10000))
            << where << ": no picture";
        const QImage first = picture();
        EXPECT_TRUE(QTest::qWaitFor([&] { return picture() != first; }, 5000))
            << where << ": the picture stands still";
    }

    CatalogueStation catalogue;
    mainfrm window;
    MediaPlayer* player = nullptr;
};

TEST_F(InTheSession, TheMainWindowShowsTheMovingPictureFullScreenAndBack) {
    if (!withXWayland()) {
        EXPECT_NE(player->findChild<RenderSurface*>(), nullptr)
            << "without X the program draws the picture itself";
    }
    pick(QStringLiteral("一台"));
    expectMovingPicture("in the window");

    window.Command1_Click();
    ASSERT_TRUE(player->fullScreen());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto middleOfTheScreen = [&] {
        return westonSession->screenshot().copy(screen.width() / 4, screen.height() / 4,
                                                screen.width() / 2, screen.height() / 2);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return colourful(middleOfTheScreen()); }, 10000))
        << "full screen: the middle of the screen shows no picture";
    const QImage full = middleOfTheScreen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return middleOfTheScreen() != full; }, 5000))
        << "full screen: the picture stands still";

    QTest::keyClick(player->pictureWidget(), Qt::Key_Escape);
    ASSERT_FALSE(player->fullScreen());
    expectMovingPicture("back in the window");

    pick(QStringLiteral("二台"));
    expectMovingPicture("after a switch");
}

}  // namespace
