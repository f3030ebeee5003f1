// What the eye gets from the windows under other palettes and from the
// keyboard: text that can be read on the skin's fixed colours, focus stops
// that can be seen, and a focus mark that stands out from what lies around it.
// Measured on the windows' own pixels (offscreen platform).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <vector>

#include "firstrun/firsrfrm.h"
#include "options/clickable_label.h"
#include "options/options.h"
#include "platform/media/player/media_player.h"
#include "platform/window/focus_mark.h"
#include "platform/window/uniform_list_view.h"
#include "player/mainfrm.h"
#include "player/player_page.h"
#include "startup/module1.h"
#include "windows/window_test_support.h"

namespace {

// --- Contrast as WCAG 2 defines it ----------------------------------------------

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(QRgb colour) {
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) +
           0.0722 * channel(qBlue(colour));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a text adds to its background: the strongest contrast between a pixel
// with the text and the same pixel without it, and how many pixels reach 4.5:1.
struct Ink {
    double contrast = 1;
    int readable = 0;  // pixels at 4.5:1 or more
};

Ink inkBetween(const QImage& with, const QImage& without) {
    Ink ink;
    for (int y = 0; y < std::min(with.height(), without.height()); ++y)
        for (int x = 0; x < std::min(with.width(), without.width()); ++x) {
            const double c = contrast(with.pixel(x, y), without.pixel(x, y));
            ink.contrast = std::max(ink.contrast, c);
            if (c >= 4.5) ++ink.readable;
        }
    return ink;
}

// A list row's text against the row's own background (its right end, past
// every name).
Ink rowInk(const QImage& viewport, int top, int height) {
    const QRgb background = viewport.pixel(viewport.width() - 3, top + height / 2);
    QImage plain(viewport.width(), height, QImage::Format_RGB32);
    plain.fill(background);
    return inkBetween(viewport.copy(0, top, viewport.width(), height), plain);
}

Ink labelInk(QLabel* label) {
    QWidget* under = label->parentWidget();
    const QRect area = label->geometry();
    const QImage with = under->grab(area).toImage();
    label->hide();
    const QImage without = under->grab(area).toImage();
    label->show();
    return inkBetween(with, without);
}

Ink captionInk(QAbstractButton* button) {
    const QImage with = button->grab().toImage();
    const QString caption = button->text();
    button->setText(QString());
    const QImage without = button->grab().toImage();
    button->setText(caption);
    return inkBetween(with, without);
}

// --- Palettes ---------------------------------------------------------------------

QPalette darkPalette() {
    // As Adwaita-Dark and qt6ct's darker scheme have it.
    QPalette p(QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xec));
    p.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    p.setColor(QPalette::AlternateBase, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::Text, QColor(0xee, 0xee, 0xec));
    p.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    p.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xec));
    p.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, Qt::black);
    p.setColor(QPalette::ToolTipText, Qt::white);
    return p;
}

QPalette highContrastPalette() {
    // White on black, with a cyan selection that takes black text.
    QPalette p(Qt::black);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                     QPalette::ToolTipText, QPalette::BrightText})
        p.setColor(role, Qt::white);
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase,
                                     QPalette::Button, QPalette::ToolTipBase})
        p.setColor(role, Qt::black);
    p.setColor(QPalette::Highlight, QColor(0x1a, 0xeb, 0xff));
    p.setColor(QPalette::HighlightedText, Qt::black);
    return p;
}

struct PaletteCase {
    const char* name;
    std::function<QPalette()> palette;
};

class UnderPalette : public ::testing::TestWithParam<PaletteCase> {
protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        QApplication::setPalette(GetParam().palette());
    }
    void TearDown() override { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

void PrintTo(const PaletteCase& c, std::ostream* out) { *out << c.name; }

const QStringList kNames{"标题", "湖南卫视", "北京卫视", "东方卫视", "安徽卫视"};
const QStringList kUrls{"-", "-", "-", "-", "-"};

// Every text of the options window reaches 4.5:1 against what it is drawn
// on: the rows of both lists (plain and selected), the about page's two
// texts on the skin, and the buttons' captions.
TEST_P(UnderPalette, OptionsWindowTextIsReadable) {
    CatalogueStation station;
    station.writeTvDat("-1 \r\n 2 \r\n 3 \r\n");
    Module1::ChannelNames.assign(kNames);
    Module1::ChannelUrls.assign(kUrls);
    mainfrm main;
    Options window(main, &main);
    window.Form_Load();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    std::vector<std::pair<std::string, Ink>> texts;
    for (UniformListView* list : {window.List1, window.List2}) {
        list->setFocus();
        list->selectionModel()->select(list->model()->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect);
        const int h = list->sizeHintForRow(0);
        const QImage viewport = list->viewport()->grab().toImage();
        const std::string name = list->accessibleName().toStdString();
        texts.emplace_back(name + " selected row", rowInk(viewport, 0, h));
        texts.emplace_back(name + " row", rowInk(viewport, h, h));
    }
    // Captions in Chinese: the thin slants of "->" never reach their colour
    // in any pixel, whatever the colours.
    for (QAbstractButton* button : {window.Command1, window.Command2})
        texts.emplace_back(button->text().toStdString(), captionInk(button));
    window.Button2_Click();
    texts.emplace_back("about text", labelInk(window.OptionsLabel));
    texts.emplace_back("site link", labelInk(window.Label1));

    for (const auto& [name, ink] : texts) {
        std::cout << GetParam().name << " " << name << ": " << ink.contrast << ":1\n";
        EXPECT_GE(ink.contrast, 4.5) << name;
        EXPECT_GE(ink.readable, 10) << name << ": hardly any pixel of the text stands out";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Look, UnderPalette,
    ::testing::Values(PaletteCase{"Default",
                                  [] { return QApplication::style()->standardPalette(); }},
                      PaletteCase{"Dark", darkPalette},
                      PaletteCase{"HighContrast", highContrastPalette}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Focus stops and the focus mark ---------------------------------------------------

// The focus stops of a window in Tab order, from the one that has the focus
// round to it again.
std::vector<QWidget*> tabWalk(QWidget& window) {
    std::vector<QWidget*> stops;
    QWidget* first = window.focusWidget();
    if (!first) return stops;
    stops.push_back(first);
    for (int i = 0; i < 40; ++i) {
        QTest::keyClick(window.focusWidget(), Qt::Key_Tab);
        QWidget* now = window.focusWidget();
        if (!now || now == first) break;
        stops.push_back(now);
    }
    return stops;
}

std::string nameOf(const QWidget* w) {
    const QString name = w->accessibleName();
    return (name.isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : name)
        .toStdString();
}

// Whatever the eye sees at the stop's centre belongs to the stop: nothing
// covers it.
bool seen(QWidget& window, QWidget* stop) {
    if (!stop->isVisible()) return false;
    const QPoint centre = stop->mapTo(&window, stop->rect().center());
    for (QWidget* at = window.childAt(centre); at; at = at->parentWidget())
        if (at == stop || at == stop->focusProxy()) return true;
    // The mark lies above everything, out of the mouse's way.
    const QWidget* top = window.childAt(centre);
    return top && top->isAncestorOf(stop);
}

// The focus mark's contrast on a stop: along each side of the stop, the
// strongest change of a pixel that the mark makes (with the mark against
// without it, within twelve pixels of the edge: a tab's mark keeps off its
// see-through margin), taken at every point of the side.
struct MarkSides {
    double weakest = 21;  // of the points along the sides
    double coverage = 1;  // share of the points at 3:1 or more
};

MarkSides markContrast(QWidget& window, QWidget* stop) {
    auto* mark = window.findChild<FocusMark*>();
    const QImage with = window.grab().toImage();
    if (mark) mark->hide();
    const QImage without = window.grab().toImage();
    const QRect r(stop->mapTo(&window, QPoint(0, 0)), stop->size());
    std::vector<double> points;
    auto strongestAcross = [&](QPoint along, QPoint across) {
        double best = 1;
        for (int d = -12; d <= 12; ++d) {
            const QPoint p = along + across * d;
            if (!with.rect().contains(p)) continue;
            best = std::max(best, contrast(with.pixel(p), without.pixel(p)));
        }
        points.push_back(best);
    };
    const int inset = 10;  // the corners may be cut
    for (int x = r.left() + inset; x <= r.right() - inset; ++x) {
        strongestAcross(QPoint(x, r.top()), QPoint(0, 1));
        strongestAcross(QPoint(x, r.bottom()), QPoint(0, 1));
    }
    for (int y = r.top() + inset; y <= r.bottom() - inset; ++y) {
        strongestAcross(QPoint(r.left(), y), QPoint(1, 0));
        strongestAcross(QPoint(r.right(), y), QPoint(1, 0));
    }
    MarkSides sides;
    if (points.empty()) return sides;
    sides.weakest = *std::min_element(points.begin(), points.end());
    sides.coverage =
        double(std::count_if(points.begin(), points.end(), [](double c) { return c >= 3; })) /
        double(points.size());
    return sides;
}

void expectEveryStopSeenAndMarked(QWidget& window, const std::vector<QWidget*>& stops,
                                  const char* where) {
    for (QWidget* stop : stops) {
        SCOPED_TRACE(where + (" / " + nameOf(stop)));
        EXPECT_TRUE(seen(window, stop)) << "a focus stop nobody sees";
        stop->setFocus(Qt::TabFocusReason);
        const MarkSides sides = markContrast(window, stop);
        std::cout << where << " " << nameOf(stop) << ": mark " << sides.weakest << ":1 at its "
                  << "weakest, " << sides.coverage * 100 << "% at 3:1\n";
        EXPECT_GE(sides.coverage, 0.98) << "the weakest point is " << sides.weakest << ":1";
    }
}

class FocusStops : public UnderPalette {};

// Both pages of the options window: every stop of the Tab walk is in sight
// (the about page's link is none while the channel page covers it), and
// each shows a mark of at least 3:1 all round.
TEST_P(FocusStops, OptionsWindowShowsEveryStop) {
    CatalogueStation station;
    Module1::ChannelNames.assign(kNames);
    Module1::ChannelUrls.assign(kUrls);
    mainfrm main;
    Options window(main, &main);
    window.Form_Load();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const std::vector<QWidget*> channelPage = tabWalk(window);
    EXPECT_EQ(std::count(channelPage.begin(), channelPage.end(), window.Label1), 0)
        << "the link under the channel page is a stop";
    // Both tabs, the lists, the two arrows for all, Sync, Save and Cancel
    // ("->" and "<-" are disabled at the start).
    EXPECT_EQ(channelPage.size(), 9u);
    expectEveryStopSeenAndMarked(window, channelPage, "channel page");

    window.Button2->setFocus();
    QTest::keyClick(window.Button2, Qt::Key_Space);
    ASSERT_FALSE(window.Can1->isVisible());
    const std::vector<QWidget*> aboutPage = tabWalk(window);
    EXPECT_EQ(std::count(aboutPage.begin(), aboutPage.end(), window.Label1), 1);
    EXPECT_EQ(std::count(aboutPage.begin(), aboutPage.end(), window.List1), 0);
    expectEveryStopSeenAndMarked(window, aboutPage, "about page");
}

// The main window's buttons, drop-down and pin, its picture while the keys
// are used, and the first-run window's two buttons.
TEST_P(FocusStops, MainAndFirstRunWindowsMarkEveryStop) {
    CatalogueStation station;
    mainfrm main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    expectEveryStopSeenAndMarked(
        main, {main.Command1, main.Command2, main.Command3, main.Combo1, main.Istop},
        "main window");

    // From the pin, Tab goes round to the picture.
    QWidget* picture = pagePlayer(*main.WebBrowser)->pictureWidget();
    auto* mark = main.findChild<FocusMark*>();
    ASSERT_NE(mark, nullptr);
    QTest::keyClick(main.Istop, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), picture);
    EXPECT_FALSE(mark->frame().isEmpty()) << "no mark on the picture from the keyboard";
    const MarkSides sides = markContrast(main, picture);
    std::cout << "main window picture: mark " << sides.weakest << ":1 at its weakest\n";
    EXPECT_GE(sides.coverage, 0.98) << "the weakest point is " << sides.weakest << ":1";
    QTest::keyClick(picture, Qt::Key_M);  // mute: a key the picture takes
    EXPECT_FALSE(mark->frame().isEmpty()) << "the keys bring the mark back";
    QTest::mouseClick(picture, Qt::LeftButton);
    EXPECT_TRUE(mark->frame().isEmpty()) << "the mark stays over the picture for the mouse";
    QTest::keyClick(picture, Qt::Key_M);

    Firsrfrm first(main);
    first.show();
    first.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&first));
    expectEveryStopSeenAndMarked(first, {first.Command1, first.Command2}, "first-run window");
}

INSTANTIATE_TEST_SUITE_P(
    Look, FocusStops,
    ::testing::Values(PaletteCase{"Default",
                                  [] { return QApplication::style()->standardPalette(); }},
                      PaletteCase{"Dark", darkPalette},
                      PaletteCase{"HighContrast", highContrastPalette}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
