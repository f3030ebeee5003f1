// The main window's channel list as the options window leaves it after Save,
// and its popup with names longer than the box.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "options/options.h"
#include "platform/browser/browser_control.h"
#include "platform/media/player/media_player.h"
#include "platform/window/uniform_list_view.h"
#include "player/mainfrm.h"
#include "player/player_page.h"
#include "startup/module1.h"
#include "windows/window_test_support.h"

namespace {

// Pinyin order: 安徽 (an), 北京 (bei), 东方 (dong), 湖南 (hu).
const QStringList kNames{"标题", "湖南卫视", "北京卫视", "东方卫视", "安徽卫视"};
const QStringList kUrls{"-", "http://127.0.0.1:9/1", "http://127.0.0.1:9/2", "http://127.0.0.1:9/3",
                        "http://127.0.0.1:9/4"};

int rowOf(const QAbstractItemView& list, const QString& name) {
    for (int row = 0; row < list.model()->rowCount(); ++row)
        if (list.model()->index(row, 0).data().toString() == name) return row;
    return -1;
}

struct SaveCase {
    const char* name;
    const char* picked;     // "" for none
    const char* moveRight;  // a channel moved to the subscribed list, "" for none
    const char* moveLeft;   // one taken off it, "" for none
    QStringList mainList;   // after Save
    const char* selected;   // the main list's selection after Save, "" for none
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

class SaveKeepsThePick : public ::testing::TestWithParam<SaveCase> {};

// The channel that plays on stays selected in the new list when the list
// still has it; it is not opened again.
TEST_P(SaveKeepsThePick, SelectedWhileTheNewListHasIt) {
    const SaveCase& c = GetParam();
    CatalogueStation station;
    station.writeTvDat("-1 \r\n 2 \r\n 3 \r\n");  // 北京 and 东方
    Module1::ChannelNames.assign(kNames);
    Module1::ChannelUrls.assign(kUrls);
    mainfrm main;
    main.datafresh();
    MediaPlayer* player = pagePlayer(*main.WebBrowser);
    ASSERT_NE(player, nullptr);
    const QString picked = QString::fromUtf8(c.picked);
    if (!picked.isEmpty()) {
        main.Combo1->setCurrentIndex(main.Combo1->findText(picked));
        main.Combo1_Click();
    }
    const QString playing = player->URL();

    Options window(main, &main);
    window.Form_Load();
    auto move = [](UniformListView* from, QPushButton* arrow, const char* name) {
        const int row = rowOf(*from, QString::fromUtf8(name));
        ASSERT_GE(row, 0) << name;
        from->selectionModel()->select(from->model()->index(row, 0),
                                       QItemSelectionModel::ClearAndSelect);
        arrow->setEnabled(true);
        arrow->click();
    };
    if (*c.moveRight) move(window.List1, window.cmdSelect_add, c.moveRight);
    if (*c.moveLeft) move(window.List2, window.cmdSelect_rm, c.moveLeft);
    window.Command2->click();
    ASSERT_FALSE(window.isVisible());

    EXPECT_EQ(comboEntries(*main.Combo1), c.mainList);
    EXPECT_EQ(main.Combo1->currentText(), QString::fromUtf8(c.selected));
    EXPECT_EQ(main.Combo1->currentIndex() >= 0, *c.selected != '\0');
    EXPECT_EQ(player->URL(), playing) << "Save opens no channel";
}

INSTANTIATE_TEST_SUITE_P(
    MainList, SaveKeepsThePick,
    ::testing::Values(
        SaveCase{"PlayingChannelStaysListed",
                 "北京卫视",
                 "湖南卫视",
                 "",
                 {"北京卫视", "东方卫视", "湖南卫视"},
                 "北京卫视"},
        SaveCase{"PlayingChannelTakenOff", "北京卫视", "", "北京卫视", {"东方卫视"}, ""},
        SaveCase{"NothingPicked", "", "湖南卫视", "", {"北京卫视", "东方卫视", "湖南卫视"}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A name longer than the box shows whole in the popup, which grows past the
// box; the box keeps its size.
TEST(ChannelPopup, ShowsTheLongestNameWhole) {
    CatalogueStation station;
    const QString longest = QStringLiteral("测试超长频道名称一二三");
    Module1::ChannelNames.assign({"标题", "北京卫视", longest, "凤凰卫视中文台", "CCTV"});
    Module1::ChannelUrls.assign({"-", "-", "-", "-", "-"});
    mainfrm main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    const QSize box = main.Combo1->size();
    main.datafresh();
    main.Combo1->showPopup();
    QAbstractItemView* view = main.Combo1->view();
    QTRY_VERIFY_WITH_TIMEOUT(view->isVisible(), 5000);
    EXPECT_EQ(main.Combo1->size(), box);
    const QFontMetrics metrics(view->font());
    for (const QString& name : comboEntries(*main.Combo1)) {
        const int row = rowOf(*view, name);
        const QRect text = view->visualRect(view->model()->index(row, 0));
        EXPECT_GE(view->viewport()->width(), metrics.horizontalAdvance(name) + 4)
            << name.toStdString() << " is cut in a popup " << view->viewport()->width() << " wide";
        EXPECT_GE(text.width(), metrics.horizontalAdvance(name)) << name.toStdString();
    }
    EXPECT_GT(view->window()->width(), box.width()) << "the popup is wider than the box";
    main.Combo1->hidePopup();
}

// --- Keys and what a screen reader hears -------------------------------------------

// Space on the focused drop-down opens it, as everywhere else, instead of
// pausing the picture.
TEST(MainWindowKeys, SpaceOpensTheFocusedDropDown) {
    CatalogueStation station;
    Module1::ChannelNames.assign(kNames);
    Module1::ChannelUrls.assign(kUrls);
    mainfrm main;
    main.datafresh();
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.Combo1->setFocus(Qt::TabFocusReason);
    QTest::keyClick(main.Combo1, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(main.Combo1->view()->isVisible(), 5000);
    main.Combo1->hidePopup();
}

// S stops the channel, as the bar's 停止 does, and says so.
TEST(MainWindowKeys, SStopsAndSaysSo) {
    CatalogueStation station;
    mainfrm main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    MediaPlayer* player = pagePlayer(*main.WebBrowser);
    ASSERT_NE(player, nullptr);
    QTest::keyClick(player->pictureWidget(), Qt::Key_S);
    EXPECT_EQ(player->noticeText(), QStringLiteral("已停止"));
}

// The pin gives the focus back to the picture, so the picture says the new
// state where a screen reader hears it.
TEST(MainWindowKeys, ThePinSaysItsNewStateOverThePicture) {
    CatalogueStation station;
    mainfrm main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    MediaPlayer* player = pagePlayer(*main.WebBrowser);
    ASSERT_NE(player, nullptr);
    for (const char* said : {"窗体已置顶", "已取消置顶"}) {
        main.Istop_Click();
        EXPECT_EQ(player->noticeText(), QString::fromUtf8(said));
    }
}

}  // namespace
