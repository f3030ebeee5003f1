/*
 * Drives a real main window against a local test server and checks what a user would see of it:
 * the channel list, the prompts, the hint over the picture, the window's flags and drawing, and
 * its two pages. A test builds a CatalogueStation first and the window after it, so the station
 * outlives the window. The list is filled either by assigning the shared Module1 lists and calling
 * datafresh, or by serving a catalogue and going through InitList or Command3. The second way runs
 * modal windows, so the answer to a prompt must be arranged before the call that raises it.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "catalogue/catalogue_page.h"
#include "fixtures/exact_pages.h"
#include "fixtures/loading_pace.h"
#include "fixtures/modal_answerer.h"
#include "fixtures/play_state_printer.h"
#include "fixtures/qt_printers.h"
#include "options/options.h"
#include "platform/browser/browser_control.h"
#include "platform/media/player/media_player.h"
#include "platform/media/picture/picture_area.h"
#include "platform/media/picture/status_overlay.h"
#include "player/mainfrm.h"
#include "player/player_page.h"
#include "startup/module1.h"
#include "startup/rules/settings.h"
#include "startup/rules/startup_rules.h"
#include "window_test_support.h"

namespace {

// Of a loading window these tests need only what it read.
const auto* const hurriedLoadingWindows =
    ::testing::AddGlobalTestEnvironment(new HurriedLoadingWindows);

// Parallel lists: the name at index i belongs to the address at index i. Index 0 is a heading
// without an address and is not listed, so five entries give four channels, numbered 1 to 4 as
// tv.dat numbers them.
const QStringList kNames{"标题", "湖南卫视", "北京卫视", "东方卫视", "安徽卫视"};
const QStringList kUrls{"-", "http://127.0.0.1:9/hunan", "http://127.0.0.1:9/beijing",
                        "http://127.0.0.1:9/dongfang", "http://127.0.0.1:9/anhui"};

struct ListCase {
    const char* name;
    // A first line of 0 lists every channel; -1 lists just the catalogue numbers on the lines
    // after it, so 3, 1, 4 stand for 东方卫视, 湖南卫视 and 安徽卫视.
    QByteArray tvDat;  // empty: no file
    QStringList entries;
};

class DatafreshTest : public ::testing::TestWithParam<ListCase> {};

// The lists are filled by hand instead of from a page, so only the reading of tv.dat, the choice
// and the sorting are tested. A set with no numbers lists nothing, unlike a missing file, which
// lists everything.
TEST_P(DatafreshTest, ListsTheSubscribedChannelsSorted) {
    const ListCase& c = GetParam();
    CatalogueStation station;
    if (!c.tvDat.isEmpty()) station.writeTvDat(c.tvDat);
    mainfrm window;
    Module1::ChannelNames.assign(kNames);
    Module1::ChannelUrls.assign(kUrls);
    window.datafresh();
    EXPECT_EQ(comboEntries(*window.Combo1), c.entries);
    EXPECT_EQ(window.Combo1->currentIndex(), -1) << "nothing selected, nothing playing";
}

// Pinyin order: 安徽 (an), 北京 (bei), 东方 (dong), 湖南 (hu).
INSTANTIATE_TEST_SUITE_P(
    MainWindow, DatafreshTest,
    ::testing::Values(
        ListCase{"NoFile", "", {"安徽卫视", "北京卫视", "东方卫视", "湖南卫视"}},
        ListCase{"EveryChannel", " 0 \r\n", {"安徽卫视", "北京卫视", "东方卫视", "湖南卫视"}},
        ListCase{"ChosenSet", "-1 \r\n 3 \r\n 1 \r\n 4 \r\n", {"安徽卫视", "东方卫视", "湖南卫视"}},
        ListCase{"ChosenTwiceShowsTwice", "-1 \r\n 2 \r\n 2 \r\n", {"北京卫视", "北京卫视"}},
        ListCase{"EmptySet", "-1 \r\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A program folder that saves do not go to, holding the tv.dat that came with
// the program: it is read until the first save, whose copy is read from then on.
TEST(MainWindow, ReadsTheProgramsOwnTvDatUntilASaveMakesTheUsersCopy) {
    CatalogueStation station;
    station.putTvDatBesideTheProgram("-1 \r\n 3 \r\n 1 \r\n");
    Module1::ChannelNames.assign(kNames);
    Module1::ChannelUrls.assign(kUrls);
    EXPECT_FALSE(isFirstRun(Module1::DataDir, Module1::AppDir));
    mainfrm window;
    window.datafresh();
    EXPECT_EQ(comboEntries(*window.Combo1), (QStringList{"东方卫视", "湖南卫视"}));
    {
        Options options(window, &window);
        options.Form_Load();
        EXPECT_EQ(options.editor().chosen().rowCount(), 2);
        options.cmdSelect_rmall->click();  // nothing chosen: "-1" alone
        options.Command2->click();
    }
    EXPECT_EQ(station.tvDatBytes(), QByteArray("-1 \r\n")) << "saved where saves go";
    // No datafresh was called since the save: saving itself refilled the main window's list. The
    // call below then reads the file afresh and must come to the same empty list.
    EXPECT_EQ(comboEntries(*window.Combo1), QStringList{}) << "and read from there";
    window.datafresh();
    EXPECT_EQ(comboEntries(*window.Combo1), QStringList{});
}

// The load handler has no failure handling of its own: when the player page
// cannot be written it ends there, and the catalogue page is not started.
TEST(MainWindow, LoadHandlerEndsAtAFailingPlayerPage) {
    CatalogueStation station;
    station.serveCatalogue(kNames, kUrls);
    // The writer is shared by all windows and is used while mainfrm is constructed, so it is
    // replaced before that and reset straight after; otherwise later tests would get windows
    // without a player page.
    mainfrm::setPlayerPageWriter([](BrowserControl&) { return false; });
    mainfrm window;
    mainfrm::setPlayerPageWriter(nullptr);
    EXPECT_EQ(window.WebData->Document(), nullptr) << "the catalogue page was started";
    // A request would reach the server only once events run, so the count is read after a short
    // stretch of the event loop.
    QTest::qWait(300);
    EXPECT_EQ(station.server().requestCount(QString::fromLatin1(Settings::kCataloguePath)), 0);
}

TEST(MainWindow, DatafreshWithoutCatalogueListsNothing) {
    CatalogueStation station;
    mainfrm window;
    window.datafresh();
    EXPECT_EQ(window.Combo1->count(), 0);
}

// InitList returns only after its modal loading window has closed, so the results can be read at
// once. With nothing expected, the answerer merely notes titles; the single one seen means one
// attempt and no failure prompt.
TEST(MainWindow, InitListLoadsAndFills) {
    CatalogueStation station;
    station.serveCatalogue(kNames, kUrls);
    mainfrm window;
    ModalAnswerer answers;
    window.InitList();
    EXPECT_FALSE(window.ReaddataErr);
    EXPECT_EQ(window.Combo1->count(), 4);
    EXPECT_EQ(answers.seenTitles(), QStringList{"Data Loading . . . . . ."});
}

TEST(MainWindow, InitListRetriesUntilTheLoadSucceeds) {
    CatalogueStation station;
    station.serveNotFound();
    mainfrm window;
    ModalAnswerer answers;
    // InitList blocks on the prompt, so the answer is arranged first. The server is repaired
    // before Retry is pressed because that press starts the next attempt; the other way round it
    // could fail again and raise a prompt nobody expects.
    answers.expect("网络故障", [&](QWidget* prompt) {
        station.serveCatalogue(kNames, kUrls);  // the network is back
        ModalAnswerer::clickStandardButton(QMessageBox::Retry)(prompt);
    });
    window.InitList();
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_FALSE(window.ReaddataErr);
    EXPECT_EQ(window.Combo1->count(), 4);
}

TEST(MainWindow, CancelledReloadKeepsTheListAndDropsItDown) {
    CatalogueStation station;
    station.serveCatalogue(kNames, kUrls);
    mainfrm window;
    window.show();
    window.InitList();
    ASSERT_EQ(window.Combo1->count(), 4);

    station.serveNotFound();
    ModalAnswerer answers;
    answers.expect("网络故障", [](QWidget* prompt) {
        auto* box = qobject_cast<QMessageBox*>(prompt);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QStringLiteral("网络不稳定,请您稍后重试刷新。"));
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Retry));
        // Unlike the options window's, this prompt is not system-modal.
        EXPECT_FALSE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        box->button(QMessageBox::Cancel)->click();
    });
    // click() runs the whole reload, prompt included, before it returns, so the results need no
    // waiting; only the dropping down of the list is waited for.
    window.Command3->click();
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_TRUE(window.ReaddataErr);
    EXPECT_EQ(window.Combo1->count(), 4);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Combo1->view()->isVisible(); }, 3000))
        << "the list drops down after the reload";
    window.Combo1->hidePopup();
}

// Cancelled with nothing listed, the window says over the picture why it is empty and what
// tries again; a list that loads takes the hint away, and a list kept from before needs none.
TEST(MainWindow, AnEmptyListAfterCancelSaysHowToTryAgain) {
    CatalogueStation station;
    station.serveNotFound();
    mainfrm window;
    // The overlay can count as visible only inside a window that is shown, so this comes before
    // any look at it.
    window.show();
    MediaPlayer* player = pagePlayer(*window.WebBrowser);
    ASSERT_NE(player, nullptr);
    auto* picture = qobject_cast<PictureArea*>(player->pictureWidget());
    ASSERT_NE(picture, nullptr);
    const StatusOverlay& line = *picture->overlay();

    ModalAnswerer answers;
    answers.expect("网络故障", ModalAnswerer::clickStandardButton(QMessageBox::Cancel));
    window.InitList();
    ASSERT_EQ(window.Combo1->count(), 0);
    EXPECT_TRUE(line.isVisible());
    EXPECT_EQ(line.text(), QStringLiteral("未能载入电视台列表，请点击“刷新电视台列表”重试。"));

    station.serveCatalogue(kNames, kUrls);
    window.Command3->click();
    EXPECT_EQ(window.Combo1->count(), 4);
    EXPECT_FALSE(line.isVisible()) << line.text().toStdString();
    window.Combo1->hidePopup();

    station.serveNotFound();
    answers.expect("网络故障", ModalAnswerer::clickStandardButton(QMessageBox::Cancel));
    window.Command3->click();
    EXPECT_EQ(answers.pending(), 0);
    EXPECT_EQ(window.Combo1->count(), 4);
    EXPECT_FALSE(line.isVisible()) << line.text().toStdString();
    window.Combo1->hidePopup();
}

TEST(MainWindow, TopmostToggleAlternatesWithItsTooltip) {
    CatalogueStation station;
    mainfrm window;
    window.show();
    EXPECT_EQ(window.Istop->toolTip(), QStringLiteral("窗体置顶"));
    window.Istop->click();
    EXPECT_TRUE(window.isTopmost());
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window.Istop->isChecked());
    EXPECT_EQ(window.Istop->toolTip(), QStringLiteral("取消置顶"));
    // Qt hides a window whose flags are changed, so the toggle has to show it again; without that
    // the window would vanish on the click.
    EXPECT_TRUE(window.isVisible());
    window.Istop->click();
    EXPECT_FALSE(window.isTopmost());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(window.Istop->isChecked());
    EXPECT_EQ(window.Istop->toolTip(), QStringLiteral("窗体置顶"));
}

TEST(MainWindow, WindowMatchesItsLayout) {
    CatalogueStation station;
    mainfrm window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvane  内部测试版本"));
    EXPECT_EQ(window.size(), QSize(425, 427));
    EXPECT_EQ(window.Command1->toolTip(), QStringLiteral("全屏之后，可以按ESC退出全屏。"));
    EXPECT_EQ(window.Command2->toolTip(), QStringLiteral("软件选项"));
    EXPECT_EQ(window.Command3->text(), QStringLiteral("刷新电视台列表"));
    EXPECT_FALSE(window.Combo1->isEditable());
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // The drawn pictures are in the program, not missing.
    EXPECT_FALSE(window.windowIcon().isNull());
    // The casts give the braced list a single element type. An icon without a picture yields a
    // null pixmap, and the tooltip then says which button it was.
    for (const QAbstractButton* button : {static_cast<QAbstractButton*>(window.Command1),
                                          static_cast<QAbstractButton*>(window.Command2),
                                          static_cast<QAbstractButton*>(window.Istop)})
        EXPECT_FALSE(button->icon().pixmap(32, 32).isNull()) << button->toolTip().toStdString();
}

// Each page goes into its own browser: the player page as it is written (its
// text is checked where the page is made), and the catalogue page, character
// for character, around the catalogue's address.
TEST(MainWindow, WritesItsTwoPagesExactlyIntoBothBrowsers) {
    CatalogueStation station;
    mainfrm window;
    ASSERT_NE(window.WebBrowser->Document(), nullptr);
    EXPECT_EQ(window.WebBrowser->Document()->text(), playerPageTexts().join(QString()));
    EXPECT_TRUE(window.WebBrowser->Silent()) << "no script-error dialogs";

    const QString address = Settings::catalogueAddress();
    EXPECT_EQ(address, QStringLiteral("http://127.0.0.1:%1/ferndrop/updata/tv/data.js")
                           .arg(station.server().port()));
    ASSERT_NE(window.WebData->Document(), nullptr);
    EXPECT_EQ(window.WebData->Document()->text(), exactCataloguePage(address));
    EXPECT_FALSE(window.WebData->Silent()) << "only the player's browser is silent";
}

TEST(MainWindow, PickingAChannelPlaysTheLowerIndexOfEqualNames) {
    CatalogueStation station;
    mainfrm window;
    MediaPlayer* player = pagePlayer(*window.WebBrowser);
    ASSERT_NE(player, nullptr) << "the player page holds the player object";
    // Index 0 is the heading, so its 湖南卫视 is passed over although the name matches; of the equal
    // names at 1 and 3 the pick resolves to 1. Index 4, 短名单, has a name but no address, since the
    // addresses end at 3.
    Module1::ChannelNames.assign({"湖南卫视", "湖南卫视", "北京卫视", "湖南卫视", "短名单"});
    Module1::ChannelUrls.assign({"http://127.0.0.1:9/zero", "http://127.0.0.1:9/one",
                                 "http://127.0.0.1:9/two", "http://127.0.0.1:9/three"});
    window.datafresh();

    // The order of the cases matters: one window runs through them all, and the last expects the
    // address the second left behind.
    struct {
        QString pick;
        QString url;
    } cases[] = {{"湖南卫视", "http://127.0.0.1:9/one"},
                 {"北京卫视", "http://127.0.0.1:9/two"},
                 // No address at that index: nothing changes.
                 {"短名单", "http://127.0.0.1:9/two"}};
    for (const auto& c : cases) {
        // Selecting a row from code does not play it, so the click handler is called by hand.
        window.Combo1->setCurrentIndex(window.Combo1->findText(c.pick));
        window.Combo1_Click();
        EXPECT_EQ(player->URL(), c.url) << c.pick.toStdString();
    }
}

TEST(MainWindow, FullScreenDoesNothingUnlessPlaying) {
    CatalogueStation station;
    mainfrm window;
    MediaPlayer* player = pagePlayer(*window.WebBrowser);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->playState(), PlayState::Playing);
    window.Command1->click();
    EXPECT_FALSE(player->fullScreen());
}

// A name of megabytes (one line, or many) shows cut to its row: the rows
// around it look exactly as they do beside a short name, in the popup list
// and in the box itself, and a pick still plays that channel's address.
TEST(MainWindow, LongNamesStayInsideTheirRows) {
    const QString oneLine = "B" + QString(5 * 1024 * 1024, QChar(0x957F));  // 10 MB of UTF-16
    // The leading B sorts both long names between A频道 and C频道, into row 1. Each pass adds seven
    // characters and a line break, so from 1 character it takes 655,360 passes to reach 5,242,881
    // and stop.
    QString manyLines = "B";
    while (manyLines.size() < 5 * 1024 * 1024) manyLines += QStringLiteral("很长的频道名称\n");

    auto render = [](QWidget* widget) {
        QImage image(widget->size(), QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; a fixed background keeps two renderings comparable
        // where the widget paints nothing.
        image.fill(Qt::white);
        widget->render(&image);
        return image;
    };
    struct Shown {
        QImage popup, box;
        int rowHeight;
    };
    // Builds a fresh station and window around the given middle name and returns images that stay
    // valid after both are gone. That name is the only thing that differs between two calls.
    auto show = [&](const QString& middle) {
        CatalogueStation station;
        mainfrm window;
        Module1::ChannelNames.assign({"标题", "A频道", middle, "C频道"});
        Module1::ChannelUrls.assign(
            {"-", "http://127.0.0.1:9/a", "http://127.0.0.1:9/b", "http://127.0.0.1:9/c"});
        window.datafresh();
        EXPECT_EQ(comboEntries(*window.Combo1), QStringList({"A频道", middle, "C频道"}));
        window.show();
        window.Combo1->setCurrentIndex(1);
        EXPECT_EQ(window.Combo1->currentText(), middle) << "the full name is kept";
        window.Combo1->showPopup();
        QAbstractItemView* view = window.Combo1->view();
        EXPECT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
        const int rowHeight = view->sizeHintForRow(0);
        const Shown shown{render(view->viewport()), render(window.Combo1), rowHeight};
        window.Combo1->hidePopup();
        return shown;
    };
    const Shown plain = show("B");
    for (const QString& name : {oneLine, manyLines}) {
        const Shown tall = show(name);
        ASSERT_EQ(tall.rowHeight, plain.rowHeight) << "every row has one height";
        // Row n covers the pixels from n * h up to (n + 1) * h: with h = 20, row 2 starts at 40.
        // The strips can be compared only because the heights were asserted equal first.
        const int h = plain.rowHeight;
        EXPECT_EQ(tall.popup.copy(0, 0, tall.popup.width(), h),
                  plain.popup.copy(0, 0, plain.popup.width(), h))
            << "the row above is untouched";
        EXPECT_EQ(tall.popup.copy(0, 2 * h, tall.popup.width(), h),
                  plain.popup.copy(0, 2 * h, plain.popup.width(), h))
            << "the row below is untouched";
        // The counter-check: row 1 must differ, or the equal strips around it could come from
        // pictures that show no names at all.
        EXPECT_NE(tall.popup.copy(0, h, tall.popup.width(), h),
                  plain.popup.copy(0, h, plain.popup.width(), h))
            << "the long name is drawn in its own row";
        EXPECT_EQ(tall.box.size(), plain.box.size());
    }
}

}  // namespace
