// A reload of the channel list from the main window, while a real stream from
// the live station plays in the player page.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "fixtures/live_station.h"
#include "fixtures/modal_answerer.h"
#include "fixtures/play_state_printer.h"
#include "fixtures/qt_printers.h"
#include "platform/media/player/media_player.h"
#include "player/mainfrm.h"
#include "player/player_page.h"
#include "window_test_support.h"

namespace {

const QString kPlayingName = QStringLiteral("湖南卫视");

struct ReloadCase {
    const char* name;
    bool networkUp;
    QString listShows;  // the list's current text afterwards
};

void PrintTo(const ReloadCase& c, std::ostream* out) { *out << c.name; }

class ReloadWhilePlaying : public ::testing::TestWithParam<ReloadCase> {
protected:
    // Starting the station's encoders takes seconds; the cases only read from it.
    static void SetUpTestSuite() { live = std::make_unique<LiveStation>(); }
    static void TearDownTestSuite() { live.reset(); }
    void SetUp() override { ASSERT_TRUE(live->ok()) << live->errorString().toStdString(); }

    static std::unique_ptr<LiveStation> live;
};

std::unique_ptr<LiveStation> ReloadWhilePlaying::live;

double streamTime(const MediaPlayer& player) {
    return player.engineProperty("time-pos").toDouble();
}

// The reload brings a catalogue that gives the playing channel's name another
// stream, or fails and is cancelled. Either way the player is left alone: the
// same stream goes on and the list shows no entry selected.
TEST_P(ReloadWhilePlaying, TheStreamThatWasPlayingGoesOn) {
    const ReloadCase& c = GetParam();
    CatalogueStation station;
    station.serveCatalogue({"标题", kPlayingName, "北京卫视"},
                           {"-", live->hlsUrl(0), live->hlsUrl(1)});
    mainfrm window;
    window.show();
    window.InitList();
    ASSERT_EQ(comboEntries(*window.Combo1), QStringList({"北京卫视", kPlayingName}));
    MediaPlayer* player = pagePlayer(*window.WebBrowser);
    ASSERT_NE(player, nullptr);

    window.Combo1->setCurrentIndex(window.Combo1->findText(kPlayingName));
    window.Combo1_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->playState() == PlayState::Playing; }, 30000))
        << "state " << player->playState() << ", " << player->statusText().toStdString();

    QList<PlayState> states;
    QObject::connect(player, &MediaPlayer::playStateChanged, [&](auto state) { states << state; });
    ModalAnswerer answerer;
    if (c.networkUp) {
        station.serveCatalogue({"标题", kPlayingName, "北京卫视"},
                               {"-", live->hlsUrl(1), live->hlsUrl(0)});
    } else {
        station.serveNotFound();
        answerer.expect("网络故障", ModalAnswerer::clickStandardButton(QMessageBox::Cancel));
    }
    const double timeBefore = streamTime(*player);
    window.Command3->click();
    EXPECT_EQ(answerer.pending(), 0);
    EXPECT_EQ(window.ReaddataErr, !c.networkUp);

    EXPECT_FALSE(states.contains(PlayState::Transitioning)) << "no stream was opened";
    EXPECT_FALSE(states.contains(PlayState::Stopped));
    EXPECT_EQ(player->URL(), live->hlsUrl(0));
    EXPECT_EQ(player->engineProperty("path"), live->hlsUrl(0));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return player->playState() == PlayState::Playing &&
                   streamTime(*player) > timeBefore + 1.0;
        },
        20000))
        << "the stream's clock runs on: " << timeBefore << " then " << streamTime(*player);
    EXPECT_EQ(comboEntries(*window.Combo1), QStringList({"北京卫视", kPlayingName}));
    // A refilled list selects nothing; a cancelled reload leaves the list as it was.
    EXPECT_EQ(window.Combo1->currentText(), c.listShows);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Combo1->view()->isVisible(); }, 3000));
    window.Combo1->hidePopup();
}

INSTANTIATE_TEST_SUITE_P(MainWindow, ReloadWhilePlaying,
                         ::testing::Values(ReloadCase{"NewCatalogue", true, ""},
                                           ReloadCase{"NetworkDownAndCancelled", false,
                                                      kPlayingName}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
