// The skinned options window on a real X display with a window manager, at the
// scale that QT_SCALE_FACTOR sets (the test runs at 1, 1.5 and 2): its key
// colour never reaches the screen, what it cut out shows the window below,
// and nothing inside the skin or the tabs is cut. The screen's own pixels are
// read back from the X server.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cstdlib>
#include <functional>

#include "options/clickable_label.h"
#include "options/options.h"
#include "player/mainfrm.h"
#include "startup/module1.h"
#include "windows/window_test_support.h"

namespace {

xcb_connection_t* connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootWindow() {
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// A window's rectangle in the screen's pixels, as the X server has it.
QRect screenRect(WId id) {
    xcb_connection_t* c = connection();
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, xcb_window_t(id)), nullptr);
    auto* place = xcb_translate_coordinates_reply(
        c, xcb_translate_coordinates(c, xcb_window_t(id), rootWindow(), 0, 0), nullptr);
    QRect rect;
    if (geometry && place)
        rect = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(place);
    return rect;
}

// What the screen shows there (the root window's pixels are the screen's).
QImage screenPixels(const QRect& area) {
    xcb_connection_t* c = connection();
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, rootWindow(), area.x(),
                                          area.y(), area.width(), area.height(), ~0u),
                            nullptr);
    if (!reply) return {};
    QImage image;
    if (xcb_get_image_data_length(reply) >= area.width() * area.height() * 4)
        image = QImage(xcb_get_image_data(reply), area.width(), area.height(), QImage::Format_RGB32)
                    .copy();
    std::free(reply);
    return image;
}

const QColor kBelow(255, 0, 255);  // the window under the options window

// The key colour itself, or a mix of it into another colour: yellow with a
// little of something else (the skin has neither).
bool yellowish(QRgb pixel) {
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return r > 150 && g > 150 && std::abs(r - g) < 48 && b < std::min(r, g) * 6 / 10;
}

struct PageCase {
    const char* name;
    std::function<void(Options&)> open;
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

class OptionsShape : public ::testing::TestWithParam<PageCase> {};

TEST_P(OptionsShape, NoKeyColourOnTheScreenAndNothingCutInside) {
    CatalogueStation surroundings;
    Module1::ChannelNames.assign({"标题", "湖南卫视", "北京卫视", "东方卫视", "安徽卫视"});
    Module1::ChannelUrls.assign({"-", "-", "-", "-", "-"});
    mainfrm main;
    QWidget below(nullptr, Qt::FramelessWindowHint);
    QPalette palette = below.palette();
    palette.setColor(QPalette::Window, kBelow);
    below.setPalette(palette);
    below.setAutoFillBackground(true);
    below.setGeometry(QGuiApplication::primaryScreen()->geometry());
    below.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&below));

    Options window(main, nullptr);
    window.Form_Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    GetParam().open(window);
    const qreal scale = window.devicePixelRatioF();
    EXPECT_EQ(scale, qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble());

    // Until two looks a moment apart agree: the window is drawn and shaped.
    QImage shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage before = screenPixels(screenRect(window.winId()));
            QTest::qWait(200);
            shown = screenPixels(screenRect(window.winId()));
            return !shown.isNull() && shown == before;
        },
        20000));
    const QRect rect = screenRect(window.winId());
    EXPECT_EQ(rect.size(), (QSizeF(window.size()) * scale).toSize());

    int key = 0, mixed = 0, belowShown = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            const QRgb pixel = shown.pixel(x, y);
            if ((pixel & 0xffffff) == (Options::keyColour().rgb() & 0xffffff))
                ++key;
            else if (yellowish(pixel))
                ++mixed;
            if (QColor(pixel) == kBelow) ++belowShown;
        }
    EXPECT_EQ(key, 0) << "pixels of the key colour";
    EXPECT_EQ(mixed, 0) << "pixels with the key colour mixed in";
    EXPECT_GT(belowShown, 0);
    EXPECT_LT(belowShown, shown.width() * shown.height() / 10) << "the window is not drawn";

    // Places in the window's coordinates, looked at in the screen's pixels.
    auto at = [&](QPoint p) {
        return QColor(shown.pixel(qMin(qRound(p.x() * scale), shown.width() - 1),
                                  qMin(qRound(p.y() * scale), shown.height() - 1)));
    };
    const int w = window.width(), h = window.height();
    const int skinLeft = window.CanTopmost->x();
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(skinLeft, 0), QPoint(w - 1, 0), QPoint(w - 1, h - 1),
          QPoint(skinLeft, h - 1), QPoint(0, h - 1), QPoint(skinLeft / 2, h / 2 + 60)})
        EXPECT_EQ(at(corner), kBelow) << "see-through at " << corner.x() << "," << corner.y();

    // Inside the skin's rounded rectangle and the tabs nothing is cut.
    const int radius = 20;
    const QRect insides[] = {
        QRect(skinLeft + radius, 0, w - skinLeft - 2 * radius, h),
        QRect(skinLeft, radius, w - skinLeft, h - 2 * radius),
        window.Button1->geometry().adjusted(10, 20, -4, -20),
        window.Button2->geometry().adjusted(10, 20, -4, -20),
    };
    for (const QRect& inside : insides) {
        const QRect pixels(qRound(inside.left() * scale), qRound(inside.top() * scale),
                           qRound(inside.width() * scale), qRound(inside.height() * scale));
        int cut = 0;
        for (int y = pixels.top(); y <= pixels.bottom(); ++y)
            for (int x = pixels.left(); x <= pixels.right(); ++x)
                if (QColor(shown.pixel(x, y)) == kBelow) ++cut;
        EXPECT_EQ(cut, 0) << "cut inside " << inside.x() << "," << inside.y() << " "
                          << inside.width() << "x" << inside.height();
    }
    window.Command1->click();
}

INSTANTIATE_TEST_SUITE_P(Desktop, OptionsShape,
                         ::testing::Values(PageCase{"ChannelPage", [](Options&) {}},
                                           PageCase{"AboutPage",
                                                    [](Options& w) { w.Button2_Click(); }},
                                           PageCase{"ChannelPageAgain",
                                                    [](Options& w) {
                                                        w.Button2_Click();
                                                        w.Button1_Click();
                                                    }}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
