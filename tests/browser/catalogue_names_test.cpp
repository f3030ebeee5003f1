// Channel names as the windows get them from a catalogue served on 127.0.0.1
// and loaded the way the program loads it.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QPushButton>

#include "fixtures/modal_answerer.h"
#include "fixtures/qt_printers.h"
#include "options/options.h"
#include "platform/media/player/media_player.h"
#include "platform/window/uniform_list_view.h"
#include "player/mainfrm.h"
#include "player/player_page.h"
#include "windows/window_test_support.h"

namespace {

QStringList listEntries(const QAbstractItemView& list) {
    QStringList entries;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        entries << list.model()->index(row, 0).data().toString();
    return entries;
}

// A name that carries bidi controls or invisible characters is listed, shown
// over the picture and looked up as the text it shows: the override would
// show 视频道一 as 一道频视, and 新\u200B闻 would be a twin of 新闻.
TEST(CatalogueNames, AreShownPlayedAndSavedAsTheirText) {
    CatalogueStation station;
    station.serveCatalogue({"标题", QStringLiteral("\u202E视频道一\u202C"),
                            QStringLiteral("新\u200B闻"), "湖南卫视", "末台"},
                           {"-", "http://127.0.0.1:9/one", "http://127.0.0.1:9/two",
                            "http://127.0.0.1:9/three", "http://127.0.0.1:9/four"});
    station.writeTvDat(" 0 \r\n");
    mainfrm window;
    ModalAnswerer answers;
    window.InitList();
    ASSERT_FALSE(window.ReaddataErr);
    // Pinyin order: 湖 (hu), 末 (mo), 视 (shi), 新 (xin).
    EXPECT_EQ(comboEntries(*window.Combo1), (QStringList{"湖南卫视", "末台", "视频道一", "新闻"}));

    MediaPlayer* player = pagePlayer(*window.WebBrowser);
    ASSERT_NE(player, nullptr);
    for (const auto& [pick, url] : {std::pair{"视频道一", "http://127.0.0.1:9/one"},
                                    std::pair{"新闻", "http://127.0.0.1:9/two"}}) {
        window.Combo1->setCurrentIndex(window.Combo1->findText(pick));
        window.Combo1_Click();
        EXPECT_EQ(player->URL(), url) << pick;
    }

    // Save finds each moved name's index again.
    station.writeTvDat("-1 \r\n 2 \r\n");
    Options options(window, &window);
    options.Form_Load();
    // Every channel is offered, the last one (末台) too.
    ASSERT_EQ(listEntries(*options.List1), (QStringList{"湖南卫视", "末台", "视频道一", "新闻"}));
    ASSERT_EQ(listEntries(*options.List2), QStringList{"新闻"});
    options.List1->selectionModel()->select(options.List1->model()->index(2, 0),
                                            QItemSelectionModel::ClearAndSelect);
    options.List1_MouseDown();
    options.cmdSelect_add->click();
    ASSERT_EQ(listEntries(*options.List2), (QStringList{"视频道一", "新闻"}));
    options.Command2->click();
    EXPECT_EQ(station.tvDatBytes(), QByteArray("-1 \r\n 1 \r\n 2 \r\n"));
    EXPECT_EQ(comboEntries(*window.Combo1), (QStringList{"视频道一", "新闻"}));
}

}  // namespace
