// Every label, button and list entry of every window shows its whole text in
// the size its window gives it, in the Chinese the program speaks and in a
// Song-style face. Measured with QFontMetrics in the font each control really
// uses, on the fonts this machine has.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <functional>
#include <optional>

#include "catalogue.h"
#include "catalogue/readfrm.h"
#include "catalogue/retry_prompt.h"
#include "firstrun/firsrfrm.h"
#include "fixtures/http_test_server.h"
#include "fixtures/modal_answerer.h"
#include "options/options.h"
#include "platform/browser/browser_control.h"
#include "platform/media/player/media_player.h"
#include "platform/media/picture/picture_area.h"
#include "platform/media/picture/status_overlay.h"
#include "platform/window/message_box_look.h"
#include "platform/window/text_block_label.h"
#include "platform/window/ui_metrics.h"
#include "player/mainfrm.h"
#include "player/player_page.h"
#include "startup/module1.h"
#include "startup/qt_translations.h"
#include "startup/rules/settings.h"
#include "startup/rules/startup_rules.h"
#include "station_options.h"
#include "windows/window_test_support.h"

namespace {

// The demo station's catalogue, served as the maker serves it.
void serveDemoCatalogue(CatalogueStation& station) {
    const Catalogue demo = demoCatalogue(station.server().port(), StationOptions{}.hlsChannels,
                                         StationOptions{}.tsChannels);
    station.server().respond(QString::fromLatin1(Settings::kCataloguePath), 200,
                             {{"Content-Type", "application/javascript; charset=gb2312"}},
                             catalogueScript(demo));
}

// One text that does not fit its control: where, what, the room, the need.
struct Misfit {
    QString control;
    QString text;
    QSize room;
    QSize needed;
};

std::ostream& operator<<(std::ostream& out, const Misfit& m) {
    return out << m.control.toStdString() << " \"" << m.text.toStdString() << "\": needs "
               << m.needed.width() << "x" << m.needed.height() << " in " << m.room.width() << "x"
               << m.room.height();
}

QString nameOf(const QWidget* widget) {
    return QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ') +
           widget->objectName() + QStringLiteral(" at ") +
           QStringLiteral("%1,%2").arg(widget->x()).arg(widget->y());
}

// The room a label draws its text in, and the box its text takes there. A
// text of several lines also needs lines that keep clear of each other: a
// TextBlockLabel tells where it draws each line; a plain label steps from line
// to line by the face's line spacing, which overlaps the lines wherever the
// face makes it less than its characters are tall.
std::optional<Misfit> labelMisfit(const QLabel* label) {
    if (label->text().isEmpty()) return std::nullopt;  // a picture
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                      -label->margin(), -label->margin());
    if (const auto* block = qobject_cast<const TextBlockLabel*>(label)) {
        const QList<QRectF> lines = block->lineBoxes();
        QRectF all;
        for (int i = 0; i < lines.size(); ++i) {
            all = all.united(lines[i]);
            if (i > 0 && lines[i].top() < lines[i - 1].bottom())
                return Misfit{
                    nameOf(label) + QStringLiteral(": line %1 overlaps the one above").arg(i + 1),
                    label->text(), room.size(), lines[i - 1].size().toSize()};
        }
        if (QRectF(room).contains(all)) return std::nullopt;
        return Misfit{nameOf(label), label->text(), room.size(), all.size().toSize()};
    }
    int flags = int(label->alignment());
    if (label->wordWrap()) flags |= Qt::TextWordWrap;
    const QFontMetrics metrics(label->font());
    const QRect needed = metrics.boundingRect(room, flags, label->text());
    const bool severalLines = needed.height() > metrics.height() + metrics.lineSpacing() / 2;
    if (severalLines && metrics.lineSpacing() < metrics.height())
        return Misfit{nameOf(label) + QStringLiteral(": its lines overlap"), label->text(),
                      room.size(), needed.size()};
    if (needed.width() <= room.width() && needed.height() <= room.height()) return std::nullopt;
    return Misfit{nameOf(label), label->text(), room.size(), needed.size()};
}

// The faces "宋体" may resolve to: the Song (Ming) style faces.
const QStringList kSongFaces{QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                             QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN")};

// A control whose text is drawn in another face than the windows' Song face.
std::optional<Misfit> faceMisfit(const QWidget* control, const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const QString family = QFontInfo(control->font()).family();
    if (kSongFaces.contains(family)) return std::nullopt;
    return Misfit{nameOf(control) + QStringLiteral(" in the face ") + family, text, {}, {}};
}

// The room a push button gives its caption (its contents less any icon).
std::optional<Misfit> buttonMisfit(const QPushButton* button) {
    if (button->text().isEmpty()) return std::nullopt;  // a picture button
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    if (!button->icon().isNull()) room.setWidth(room.width() - button->iconSize().width() - 4);
    const QFontMetrics metrics(button->font());
    const QRect needed =
        metrics.boundingRect(room, Qt::AlignCenter | Qt::TextShowMnemonic, button->text());
    if (needed.width() <= room.width() && metrics.height() <= room.height()) return std::nullopt;
    return Misfit{nameOf(button), button->text(), room.size(), {needed.width(), metrics.height()}};
}

// Every label and text button of a window, on every page (a covered page
// keeps its sizes).
std::vector<Misfit> misfitsIn(const QWidget* window) {
    std::vector<Misfit> found;
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (auto misfit = labelMisfit(label)) found.push_back(*misfit);
        if (auto misfit = faceMisfit(label, label->text())) found.push_back(*misfit);
    }
    for (const QPushButton* button : window->findChildren<QPushButton*>())
        if (auto misfit = buttonMisfit(button)) found.push_back(*misfit);
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (auto misfit = faceMisfit(button, button->text())) found.push_back(*misfit);
    for (const QAbstractItemView* list : window->findChildren<QAbstractItemView*>())
        if (auto misfit = faceMisfit(list, QStringLiteral("(its entries)")))
            found.push_back(*misfit);
    for (const QComboBox* combo : window->findChildren<QComboBox*>())
        if (auto misfit = faceMisfit(combo, QStringLiteral("(its text)"))) found.push_back(*misfit);
    return found;
}

// What a case saw of one window: its misfits, and for message boxes their
// buttons' captions and whether the box is as wide as its title needs.
struct Seen {
    int windows = 0;
    std::vector<Misfit> misfits;
    QStringList buttons;
    std::optional<bool> wideEnoughForTitle;
    QString title;
};

void look(const QWidget* window, Seen& seen) {
    ++seen.windows;
    for (const Misfit& m : misfitsIn(window)) seen.misfits.push_back(m);
}

void lookAtBox(QWidget* window, Seen& seen) {
    auto* box = qobject_cast<QMessageBox*>(window);
    ASSERT_NE(box, nullptr);
    look(box, seen);
    seen.title = box->windowTitle();
    for (QAbstractButton* button : box->buttons()) seen.buttons << button->text();
    const int titleWidth =
        QFontMetrics(songtiFont(10.5, true)).horizontalAdvance(box->windowTitle());
    seen.wideEnoughForTitle = box->width() >= titleWidth + kTitleBarRoom;
}

// Looks at a message box the step opens, then closes it with its last button.
void answerBox(ModalAnswerer& answerer, const QString& title, Seen& seen) {
    answerer.expect(title, [&seen](QWidget* window) {
        lookAtBox(window, seen);
        if (auto* box = qobject_cast<QMessageBox*>(window))
            QMetaObject::invokeMethod(box->buttons().back(), &QAbstractButton::click,
                                      Qt::QueuedConnection);
    });
}

void waitForAnswers(const ModalAnswerer& answerer) {
    QTRY_VERIFY_WITH_TIMEOUT(answerer.pending() == 0, 30000);
}

void assumeDemoCatalogue() {
    const Catalogue demo =
        demoCatalogue(8080, StationOptions{}.hlsChannels, StationOptions{}.tsChannels);
    Module1::ChannelNames.assign(demo.names);
    Module1::ChannelUrls.assign(demo.urls);
}

struct WindowCase {
    const char* name;
    // Opens the window the way the program does and looks at it.
    std::function<void(CatalogueStation& around, mainfrm& main, Seen& seen)> open;
    int windows;          // windows looked at
    QStringList buttons;  // a message box's standard buttons, in order
};

void PrintTo(const WindowCase& c, std::ostream* out) { *out << c.name; }

class TextFitsTest : public ::testing::TestWithParam<WindowCase> {};

TEST_P(TextFitsTest, EveryLabelAndButtonShowsItsWholeText) {
    const WindowCase& c = GetParam();
    CatalogueStation surroundings;
    mainfrm main;
    Seen seen;
    c.open(surroundings, main, seen);
    EXPECT_EQ(seen.windows, c.windows);
    for (const Misfit& m : seen.misfits) ADD_FAILURE() << m;
    if (!c.buttons.isEmpty()) {
        EXPECT_EQ(seen.buttons, c.buttons);
        ASSERT_TRUE(seen.wideEnoughForTitle);
        EXPECT_TRUE(*seen.wideEnoughForTitle)
            << "the title " << seen.title.toStdString() << " is cut in the title bar";
    }
}

const WindowCase kWindows[] = {
    {"mainfrm",
     [](CatalogueStation&, mainfrm& main, Seen& seen) {
         main.show();
         look(&main, seen);
     },
     1,
     {}},
    {"PictureReadoutsInTheWindowAndFullScreen",
     [](CatalogueStation&, mainfrm& main, Seen& seen) {
         main.show();
         MediaPlayer* player = pagePlayer(*main.WebBrowser);
         ASSERT_NE(player, nullptr);
         auto* area = qobject_cast<PictureArea*>(player->pictureWidget());
         ASSERT_NE(area, nullptr);
         for (bool full : {false, true}) {
             // Full screen is the player's own window, with no font of the main window's.
             player->setFullScreen(full);
             area->overlay()->showStatus(QStringLiteral("正在重新连接…"));
             player->showNotice(QStringLiteral("没有第 12 个频道"), 60000);
             look(area, seen);
             area->overlay()->showStatus(QStringLiteral("无法播放该频道"));
             look(area, seen);
             // The longest the reconnecting line and a radio's two lines get.
             area->overlay()->showStatus(QStringLiteral("信号中断 10 分钟，正在重新连接…"));
             look(area, seen);
             area->overlay()->showStatus(QStringLiteral("此频道只有声音\n早间新闻 - 第一条"));
             look(area, seen);
         }
         player->setFullScreen(false);
     },
     8,
     {}},
    {"Readfrm",
     [](CatalogueStation& around, mainfrm& main, Seen& seen) {
         serveDemoCatalogue(around);
         Readfrm window(*main.WebData, &main);
         window.show();
         look(&window, seen);
         // A read that succeeds changes the label's text while the bar runs.
         QTRY_COMPARE_WITH_TIMEOUT(window.Label1->text(), QStringLiteral("正在处理下载中的数据 ……"),
                                   30000);
         look(&window, seen);
     },
     2,
     {}},
    {"OptionsBothPages",
     [](CatalogueStation&, mainfrm& main, Seen& seen) {
         assumeDemoCatalogue();
         Options window(main, &main);
         window.Form_Load();
         look(&window, seen);
         window.Button2_Click();
         look(&window, seen);
     },
     2,
     {}},
    {"Firsrfrm",
     [](CatalogueStation&, mainfrm& main, Seen& seen) {
         Firsrfrm window(main);
         window.show();
         look(&window, seen);
     },
     1,
     {}},
    {"RetryPrompt",
     [](CatalogueStation&, mainfrm& main, Seen& seen) {
         ModalAnswerer answerer;
         answerBox(answerer, QStringLiteral("网络故障"), seen);
         EXPECT_EQ(showRetryPrompt(&main, false), RetryChoice::Cancel);
         waitForAnswers(answerer);
     },
     1,
     {QStringLiteral("重试"), QStringLiteral("取消")}},
    {"Notice",
     [](CatalogueStation&, mainfrm& main, Seen& seen) {
         main.ReaddataErr = true;  // the last load failed; no catalogue
         ModalAnswerer answerer;
         answerBox(answerer, QStringLiteral("尊敬的用户"), seen);
         Options window(main, &main);
         window.Form_Load();
         waitForAnswers(answerer);
     },
     1,
     {QStringLiteral("确定")}},
    {"SaveErrorBox",
     [](CatalogueStation&, mainfrm& main, Seen& seen) {
         assumeDemoCatalogue();
         Options window(main, &main);
         window.Form_Load();
         window.cmdSelect_rmall->click();  // a choice that has to be written
         const QString dataDir = Module1::DataDir;
         Module1::DataDir = dataDir + QStringLiteral("no such folder/");
         ModalAnswerer answerer;
         answerBox(answerer, QStringLiteral("Error:2"), seen);
         window.Command2->click();
         Module1::DataDir = dataDir;
         waitForAnswers(answerer);
     },
     1,
     {QStringLiteral("确定")}},
};

INSTANTIATE_TEST_SUITE_P(Windows, TextFitsTest, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

// The closed list shows the picked entry whole in its text field, and the
// open list is at least as wide as its widest entry.
TEST(ChannelList, EveryDemoEntryShowsWhole) {
    CatalogueStation surroundings;
    assumeDemoCatalogue();
    mainfrm main;
    main.show();
    main.datafresh();
    QComboBox& combo = *main.Combo1;
    ASSERT_EQ(combo.count(), Module1::ChannelNames.upperBound());
    const QFontMetrics metrics(combo.font());
    int widest = 0;
    for (int i = 0; i < combo.count(); ++i) {
        combo.setCurrentIndex(i);
        QStyleOptionComboBox option;
        option.initFrom(&combo);
        option.editable = false;
        option.frame = true;
        option.currentText = combo.currentText();
        option.subControls = QStyle::SC_All;
        // The label is drawn one pixel in from each side of the text field.
        const QRect field =
            combo.style()
                ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &combo)
                .adjusted(1, 0, -1, 0);
        const QRect needed = metrics.boundingRect(combo.currentText());
        EXPECT_LE(needed.width(), field.width()) << combo.currentText().toStdString();
        EXPECT_LE(metrics.height(), field.height()) << combo.currentText().toStdString();
        widest = qMax(widest, metrics.horizontalAdvance(combo.currentText()));
    }
    combo.showPopup();
    EXPECT_GE(combo.view()->viewport()->width(), widest);
    combo.hidePopup();
}

// "宋体" itself is a Windows face; here it resolves to a Song (Ming) style
// face in every size the windows use.
TEST(Face, SongtiResolvesToASongStyleFace) {
    for (double size : {9.0, 10.5, 12.0, 14.25, 15.0}) {
        const QString family = QFontInfo(songtiFont(size)).family();
        EXPECT_TRUE(kSongFaces.contains(family)) << size << " pt: " << family.toStdString();
    }
}

}  // namespace
