/*
 * Sends key, wheel and mouse events to a real main window while a local station streams, and
 * checks which channel, volume, notice or screen state follows. RemoteKeys prepares the ground:
 * one station for a whole suite, and for a test a fresh window with a known list, its player and a
 * record of the streams opened. The table-driven suites derive from it and hand the fixture to
 * functions in their rows, since the rows are built before any window exists. Key events are
 * delivered directly, so their handlers have run when the sending call returns; what the engine
 * does comes later and is waited for.
 */
#include "player/remote_control.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>
#include <functional>
#include <memory>

#include "fixtures/live_station.h"
#include "fixtures/modal_answerer.h"
#include "fixtures/play_state_printer.h"
#include "options/options.h"
#include "platform/browser/browser_control.h"
#include "platform/media/player/media_player.h"
#include "player/mainfrm.h"
#include "player/player_page.h"
#include "player/rules/volume_memory.h"
#include "startup/module1.h"
#include "startup/rules/startup_rules.h"
#include "window_test_support.h"

namespace {

constexpr int kWait = 30000;

// Set for the duration of a suite and null outside it. The parameter tables are built earlier than
// that, so they name list rows and leave the addresses to be looked up while a test runs.
LiveStation* liveStation = nullptr;

// The demo catalogue of the live station, so that every entry of Combo1 is a
// real channel (the dead one included). The list is sorted, so the tests
// look channels up by name, not by position. Entries beyond the first three
// are more names for the first HLS channel, for lists long enough to hold
// two-digit channel numbers.
void loadStationCatalogue(int entries) {
    // Index 0 is the placeholder, which is not listed, so three channels follow from here. Names
    // and addresses must stay in step, as a channel's index in one finds it in the other.
    QStringList names{LiveStation::placeholderName(), LiveStation::hlsChannelName(0),
                      LiveStation::hlsChannelName(1), LiveStation::tsChannelName(0)};
    QStringList urls{QStringLiteral("-"), liveStation->hlsUrl(0), liveStation->hlsUrl(1),
                     liveStation->tsUrl(0)};
    // Adds entries - 3 spares, so the list ends up with the number asked for: 11 gives spares 03
    // to 10. The padding to two digits keeps them in numeric order when sorted as text. Fewer than
    // 3 still gives 3.
    for (int i = 3; i < entries; ++i) {
        names << QStringLiteral("备用频道%1").arg(i, 2, 10, QLatin1Char('0'));
        urls << liveStation->hlsUrl(0);
    }
    Module1::ChannelNames.assign(names);
    Module1::ChannelUrls.assign(urls);
}

// Rows are in sorted order and addresses in catalogue order, so the way from one to the other goes
// through the name. An index of 0 or below means no channel, and the result is an empty string.
QString urlOfEntry(const QComboBox& combo, int row) {
    const int index = Module1::ChannelNames.indexOfFromOne(combo.itemText(row));
    return index > 0 ? Module1::ChannelUrls.at(index) : QString();
}

// sendEvent hands the event over and returns once it is handled, without the event queue. Building
// it by hand also allows the auto-repeat flag, which marks the events of a held key.
void sendKey(QWidget* target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers = {},
             bool autoRepeat = false, const QString& text = {}) {
    QKeyEvent event(type, key, modifiers, text, autoRepeat);
    QApplication::sendEvent(target, &event);
}

// The release matters too: a Qt button takes Space on release, and a release without the repeat
// flag ends a held key.
void pressKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = {},
              const QString& text = {}) {
    sendKey(target, QEvent::KeyPress, key, modifiers, false, text);
    sendKey(target, QEvent::KeyRelease, key, modifiers, false, text);
}

// A main window on the live station's catalogue, shown and active, with
// every stream its player opened.
class RemoteKeys : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        // Qt's test mode moves the standard locations to test folders, so it is set before any
        // window can ask for one.
        QStandardPaths::setTestModeEnabled(true);
        liveStation = new LiveStation;
    }
    static void TearDownTestSuite() {
        delete liveStation;
        liveStation = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(liveStation->ok()) << liveStation->errorString().toStdString();
        // A volume kept by an earlier test would shift the starting point; without the file the
        // player begins at 100 and not muted, which the volume checks count on.
        QFile::remove(volumeSettingsPath());
        openWindow();
    }

    // Also used by tests that need another list length or a second run of the program. Unlike
    // SetUp it leaves the saved settings alone, so a kept volume reaches the new window.
    void openWindow(int entries = 3) {
        window = std::make_unique<mainfrm>();
        loadStationCatalogue(entries);
        window->datafresh();
        ASSERT_EQ(window->Combo1->count(), entries);
        player = pagePlayer(*window->WebBrowser);
        ASSERT_NE(player, nullptr);
        QObject::connect(player, &MediaPlayer::streamOpened,
                         [this](const QString& url) { opened << url; });
        window->show();
        window->activateWindow();
        // The keyboard focus exists only in an active window; without this wait focus() could fall
        // back to the window itself.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The widget with the keyboard focus: where a real key press goes.
    QWidget* focus() const {
        return QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    }

    void playEntry(int row) {
        // Selecting the row does not open it; the click handler does. The opening lands in opened,
        // so tests clear that afterwards to see only what their own keys cause.
        window->Combo1->setCurrentIndex(row);
        window->Combo1_Click();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player->playState() == PlayState::Playing; }, kWait))
            << "state " << player->playState() << " " << player->statusText().toStdString();
    }

    CatalogueStation station;  // a program folder of its own, without tv.dat
    std::unique_ptr<mainfrm> window;
    // Belongs to the page inside window: not to be used after window.reset() until openWindow has
    // looked it up again.
    MediaPlayer* player = nullptr;
    QStringList opened;
};

struct KeyCase {
    const char* name;
    bool playingFirst;  // the first entry plays before the key
    std::function<void(RemoteKeys&)> press;
    std::function<void(RemoteKeys&)> check;
};

class RemoteKeyTable : public RemoteKeys, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(RemoteKeyTable, KeyHasItsEffect) {
    const KeyCase& c = GetParam();
    if (c.playingFirst) playEntry(0);
    opened.clear();
    c.press(*this);
    c.check(*this);
}

// Comparing the whole list demands exactly one opening, not just the right one at the end. Nothing
// is waited for here, so a caller whose key opens a channel after a delay has to wait first.
void opensEntry(RemoteKeys& t, int row) {
    EXPECT_EQ(t.window->Combo1->currentIndex(), row);
    EXPECT_EQ(t.opened, QStringList{urlOfEntry(*t.window->Combo1, row)});
    EXPECT_EQ(t.player->URL(), urlOfEntry(*t.window->Combo1, row));
}

// The list holds three entries, rows 0 to 2, and starts with nothing selected. Down from -1 gives
// 0, and Up from 0 wraps to 2.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, RemoteKeyTable,
    ::testing::Values(
        KeyCase{"DownFromNothingOpensTheFirst", false,
                [](RemoteKeys& t) { pressKey(t.focus(), Qt::Key_Down); },
                [](RemoteKeys& t) { opensEntry(t, 0); }},
        KeyCase{"UpFromTheFirstWrapsToTheLast", true,
                [](RemoteKeys& t) { pressKey(t.focus(), Qt::Key_Up); },
                [](RemoteKeys& t) { opensEntry(t, 2); }},
        KeyCase{"PageDownOpensTheNext", true,
                [](RemoteKeys& t) { pressKey(t.focus(), Qt::Key_PageDown); },
                [](RemoteKeys& t) { opensEntry(t, 1); }},
        KeyCase{"PageUpWraps", true, [](RemoteKeys& t) { pressKey(t.focus(), Qt::Key_PageUp); },
                [](RemoteKeys& t) { opensEntry(t, 2); }},
        KeyCase{"SpacePausesAndResumes", true,
                [](RemoteKeys& t) { pressKey(t.focus(), Qt::Key_Space); },
                [](RemoteKeys& t) {
                    // The state may change later than the key press, so it is waited for; a second
                    // Space sent before the pause would not test the resume.
                    ASSERT_TRUE(QTest::qWaitFor(
                        [&] { return t.player->playState() == PlayState::Paused; }, kWait));
                    pressKey(t.focus(), Qt::Key_Space);
                    EXPECT_TRUE(QTest::qWaitFor(
                        [&] { return t.player->playState() == PlayState::Playing; }, kWait));
                    EXPECT_TRUE(t.opened.isEmpty()) << "no channel opened";
                }},
        KeyCase{"MMutesAndUnmutes", true, [](RemoteKeys& t) { pressKey(t.focus(), Qt::Key_M); },
                [](RemoteKeys& t) {
                    EXPECT_TRUE(t.player->muted());
                    EXPECT_EQ(t.player->noticeText(), QStringLiteral("静音"));
                    EXPECT_TRUE(QTest::qWaitFor(
                        [&] { return t.player->engineProperty("mute") == "yes"; }, 5000));
                    pressKey(t.focus(), Qt::Key_M);
                    EXPECT_FALSE(t.player->muted());
                    EXPECT_EQ(t.player->noticeText(), QStringLiteral("音量 100"));
                }},
        KeyCase{"TrackKeysSayWhatPlaysAndKeepItBesideTheVolume", true,
                [](RemoteKeys& t) { pressKey(t.focus(), Qt::Key_A); },
                [](RemoteKeys& t) {
                    // The station's channels carry one programme with one sound track.
                    EXPECT_TRUE(t.player->noticeText().startsWith(QStringLiteral("伴音 1/1")))
                        << t.player->noticeText().toStdString();
                    pressKey(t.focus(), Qt::Key_T);
                    EXPECT_EQ(t.player->noticeText(), QStringLiteral("没有字幕"));
                    pressKey(t.focus(), Qt::Key_V);
                    EXPECT_EQ(t.player->noticeText(), QStringLiteral("没有字幕"));
                    pressKey(t.focus(), Qt::Key_P);
                    EXPECT_EQ(t.player->noticeText(), QStringLiteral("节目 1/1"));
                    EXPECT_TRUE(t.opened.isEmpty()) << "no channel opened";
                    EXPECT_EQ(t.player->playState(), PlayState::Playing);
                    // Read while the window is still open: the choice is kept as it is made, not
                    // at the end of the program.
                    const QSettings kept(volumeSettingsPath(), QSettings::IniFormat);
                    EXPECT_FALSE(kept.childGroups().filter(QStringLiteral("tracks")).isEmpty())
                        << "nothing kept in " << volumeSettingsPath().toStdString();
                }},
        KeyCase{"CtrlDownAndUpStepTheVolume", true,
                [](RemoteKeys& t) {
                    pressKey(t.focus(), Qt::Key_Down, Qt::ControlModifier);
                    pressKey(t.focus(), Qt::Key_Down, Qt::ControlModifier);
                },
                [](RemoteKeys& t) {
                    // One step is 5: 100 down twice gives 90, and up once gives 95. With Ctrl held
                    // the same keys leave the channel alone.
                    EXPECT_EQ(t.player->volume(), 90);
                    EXPECT_EQ(t.player->noticeText(), QStringLiteral("音量 90"));
                    pressKey(t.focus(), Qt::Key_Up, Qt::ControlModifier);
                    EXPECT_EQ(t.player->volume(), 95);
                    EXPECT_TRUE(t.opened.isEmpty()) << "no channel change with Ctrl";
                    EXPECT_EQ(t.window->Combo1->currentIndex(), 0);
                }},
        KeyCase{"WheelOverThePictureStepsTheVolume", true,
                [](RemoteKeys& t) {
                    QWidget* picture = t.player->pictureWidget();
                    const QPointF at(picture->width() / 2.0, picture->height() / 2.0);
                    // An angle delta of -120 is one notch of an ordinary wheel, turned towards the
                    // user, and takes one step off the volume: 100 to 95. The event needs the
                    // point in both picture and screen coordinates.
                    QWheelEvent down(at, picture->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, {},
                                     Qt::NoScrollPhase, false);
                    QApplication::sendEvent(picture, &down);
                },
                [](RemoteKeys& t) {
                    EXPECT_EQ(t.player->volume(), 95);
                    EXPECT_EQ(t.player->noticeText(), QStringLiteral("音量 95"));
                }},
        KeyCase{"FTogglesFullScreenWhilePlaying", true,
                [](RemoteKeys& t) { pressKey(t.focus(), Qt::Key_F); },
                [](RemoteKeys& t) {
                    ASSERT_TRUE(t.player->fullScreen());
                    // The keys keep working in the full-screen picture.
                    QWidget* picture = t.player->pictureWidget();
                    // In full screen the window that holds the picture has to be active before it
                    // is given keys, as it would be for a user.
                    picture->window()->activateWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(picture->window()));
                    pressKey(picture, Qt::Key_M);
                    EXPECT_TRUE(t.player->muted());
                    pressKey(picture, Qt::Key_F);
                    EXPECT_FALSE(t.player->fullScreen());
                }},
        KeyCase{"F11AndEnterToggleFullScreen", true,
                [](RemoteKeys& t) { pressKey(t.focus(), Qt::Key_F11); },
                [](RemoteKeys& t) {
                    ASSERT_TRUE(t.player->fullScreen());
                    pressKey(t.player->pictureWidget(), Qt::Key_Return);
                    EXPECT_FALSE(t.player->fullScreen());
                }},
        KeyCase{"EscLeavesFullScreen", true,
                [](RemoteKeys& t) {
                    pressKey(t.focus(), Qt::Key_Enter);
                    ASSERT_TRUE(t.player->fullScreen());
                    QWidget* picture = t.player->pictureWidget();
                    picture->window()->activateWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(picture->window()));
                    pressKey(picture, Qt::Key_Escape);
                },
                [](RemoteKeys& t) {
                    EXPECT_FALSE(t.player->fullScreen());
                    // Back in the window, the keys go on in the picture, not on a button.
                    t.window->activateWindow();
                    ASSERT_TRUE(QTest::qWaitForWindowActive(t.window.get()));
                    EXPECT_EQ(QApplication::focusWidget(), t.player->pictureWidget());
                }},
        KeyCase{"FullScreenIsRefusedWhileNothingPlays", false,
                [](RemoteKeys& t) { pressKey(t.focus(), Qt::Key_F); },
                [](RemoteKeys& t) { EXPECT_FALSE(t.player->fullScreen()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Digits typed for a channel number, in lists of several lengths: the number opens as soon as no
// longer number of the list could begin with it, and waits for the pause otherwise.
struct NumberCase {
    const char* name;
    int entries;
    const char* typed;
    bool waits;      // nothing opens before the pause
    // Counted from 0, while typed numbers count from 1: typing 2 opens row 1.
    int row;         // the entry opened, or -1
    QString notice;  // shown once the number is taken (empty: not checked)
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class NumberKeyTable : public RemoteKeys, public ::testing::WithParamInterface<NumberCase> {};

// A number n can still grow while 10 * n is within the list, since a further digit makes it at
// least that. With 25 entries, 2 waits for 20 to 25, but 3 opens, as 30 is too many. Leading zeros
// add nothing to n, so 02 behaves as 2 does, and a lone 0 can still become 1.
TEST_P(NumberKeyTable, NumberOpensWhenNoLongerOneCanFollow) {
    const NumberCase& c = GetParam();
    if (window->Combo1->count() != c.entries) {
        // SetUp has already opened a window of three entries. It is closed before the longer list
        // is loaded, and its record emptied, so nothing of it counts here.
        window.reset();
        opened.clear();
        openWindow(c.entries);
    }
    for (const char* d = c.typed; *d; ++d) {
        const QString text{QLatin1Char(*d)};
        // Qt numbers its digit keys consecutively, so '7' - '0' = 7 added to Key_0 gives Key_7.
        // The digit goes along as text as well, as from a real keyboard.
        pressKey(focus(), Qt::Key_0 + (*d - '0'), {}, text);
    }
    // No event has run since the last key: what it did, it did at once.
    const QString wanted = c.row < 0 ? QString() : urlOfEntry(*window->Combo1, c.row);
    if (c.waits) {
        EXPECT_EQ(player->noticeText(), QString::fromLatin1(c.typed)) << "shown while typing";
        EXPECT_TRUE(player->URL().isEmpty()) << "opened before the pause";
        // A refused number is known by its notice and an accepted one by the stream it opens. The
        // margin over the pause covers a slow machine.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return c.row < 0 ? player->noticeText() == c.notice : !opened.isEmpty(); },
            RemoteControl::kNumberPauseMs + 3000));
    } else {
        // The address is set during the key press, whereas streamOpened may come later and is
        // waited for below. For a refused number wanted is empty, so this also says that nothing
        // was loaded.
        EXPECT_EQ(player->URL(), wanted) << "the number did not open at once";
        if (c.row >= 0) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, kWait));
        }
    }
    if (c.row >= 0) {
        opensEntry(*this, c.row);
    } else {
        EXPECT_TRUE(opened.isEmpty());
    }
    if (!c.notice.isEmpty()) {
        EXPECT_EQ(player->noticeText(), c.notice);
    }
}

// With 11 entries, 1 waits because 10 and 11 begin with it; 11 opens at once, as 110 is beyond the
// list, and lands on row 10. 12 is complete in the same way but names no channel, so the notice
// says so without a pause.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, NumberKeyTable,
    ::testing::Values(NumberCase{"DigitsPickTheNthEntryAfterAPause", 25, "02", true, 1, {}},
                      NumberCase{"OneWaitsWhileTenExists", 11, "1", true, 0, {}},
                      NumberCase{"ALoneZeroWaitsAndNamesNoChannel", 3, "0", true, -1,
                                 QStringLiteral("没有第 0 个频道")},
                      NumberCase{"ADigitOfFewerThanTenOpensAtOnce", 3, "2", false, 1, {}},
                      NumberCase{"ThreeWithoutThirtyOpensAtOnce", 25, "3", false, 2, {}},
                      NumberCase{"ALeadingZeroThenADigitOpensAtOnce", 3, "02", false, 1, {}},
                      NumberCase{"ANumberBeyondTheListOpensNothing", 3, "9", false, -1,
                                 QStringLiteral("没有第 9 个频道")},
                      NumberCase{"TwoDigitsBeyondTheListSaySo", 11, "12", false, -1,
                                 QStringLiteral("没有第 12 个频道")},
                      NumberCase{"TheLastTwoDigitNumberOpensAtOnce", 11, "11", false, 10, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The control with the keyboard focus: a button or check box takes Space and Return (a keyboard
// user presses it so), the picture and the channel list leave them to the TV keys.
struct FocusCase {
    const char* name;
    bool playingFirst;
    std::function<QWidget*(RemoteKeys&)> control;
    int key;
    bool opensOptions;
    std::function<void(RemoteKeys&)> check;
};

void PrintTo(const FocusCase& c, std::ostream* out) { *out << c.name; }

class FocusedControlTable : public RemoteKeys, public ::testing::WithParamInterface<FocusCase> {};

TEST_P(FocusedControlTable, KeyGoesWhereTheFocusIs) {
    const FocusCase& c = GetParam();
    if (c.playingFirst) playEntry(0);
    QWidget* control = c.control(*this);
    control->setFocus();
    // setFocus can come to nothing, for instance on a disabled control or in a window that is not
    // active; the key would then test something else.
    ASSERT_EQ(QApplication::focusWidget(), control);
    opened.clear();
    // An options window that opens is cancelled as soon as it shows.
    ModalAnswerer answers;
    // Arranged for each row, though only some open the window: pressKey would otherwise not return
    // from a modal options window. seenTitles tells afterwards whether it came.
    answers.expect(QStringLiteral("软件选项"), [](QWidget* window) {
        auto* options = qobject_cast<Options*>(window);
        ASSERT_TRUE(options);
        // Command1 of the options window, its cancel button, not the full-screen button of the
        // same name in the main window.
        options->Command1->click();
    });
    pressKey(focus(), c.key);
    EXPECT_EQ(answers.seenTitles(),
              c.opensOptions ? QStringList{QStringLiteral("软件选项")} : QStringList{});
    c.check(*this);
    EXPECT_TRUE(opened.isEmpty()) << "a channel opened";
    player->setFullScreen(false);
}

QWidget* optionsButton(RemoteKeys& t) { return t.window->Command2; }
QWidget* keepOnTop(RemoteKeys& t) { return t.window->Istop; }
QWidget* fullScreenButton(RemoteKeys& t) { return t.window->Command1; }
QWidget* channelList(RemoteKeys& t) { return t.window->Combo1; }
QWidget* picture(RemoteKeys& t) { return t.player->pictureWidget(); }

void staysPlaying(RemoteKeys& t) {
    // A pause would show only after a moment, so the state is read after half a second of running
    // events, not straight after the key.
    QTest::qWait(500);
    EXPECT_EQ(t.player->playState(), PlayState::Playing) << "the key paused the stream";
}

void nothingElse(RemoteKeys&) {}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, FocusedControlTable,
    ::testing::Values(
        FocusCase{"SpaceOnTheOptionsButtonOpensThem", false, optionsButton, Qt::Key_Space, true,
                  nothingElse},
        FocusCase{"ReturnOnTheOptionsButtonOpensThem", true, optionsButton, Qt::Key_Return, true,
                  [](RemoteKeys& t) { EXPECT_FALSE(t.player->fullScreen()); }},
        FocusCase{"SpaceTogglesKeepOnTopAndLeavesThePlayingStream", true, keepOnTop, Qt::Key_Space,
                  false,
                  [](RemoteKeys& t) {
                      EXPECT_TRUE(t.window->isTopmost());
                      EXPECT_TRUE(t.window->Istop->isChecked());
                      staysPlaying(t);
                  }},
        FocusCase{"ReturnTogglesKeepOnTopInsteadOfFullScreen", true, keepOnTop, Qt::Key_Return,
                  false,
                  [](RemoteKeys& t) {
                      EXPECT_TRUE(t.window->isTopmost());
                      EXPECT_FALSE(t.player->fullScreen());
                      // The box gave the focus back to the picture; back to the box, and off.
                      t.window->Istop->setFocus();
                      pressKey(t.focus(), Qt::Key_Enter);
                      EXPECT_FALSE(t.window->isTopmost());
                      EXPECT_FALSE(t.player->fullScreen());
                  }},
        FocusCase{"SpaceOnTheFullScreenButtonPressesIt", true, fullScreenButton, Qt::Key_Space,
                  false,
                  [](RemoteKeys& t) {
                      EXPECT_TRUE(t.player->fullScreen());
                      staysPlaying(t);
                  }},
        FocusCase{"OtherTvKeysWorkOnAButton", true, keepOnTop, Qt::Key_M, false,
                  [](RemoteKeys& t) {
                      // A button has no use for M, so the key goes on to the player and leaves the
                      // button's state alone.
                      EXPECT_TRUE(t.player->muted());
                      EXPECT_FALSE(t.window->isTopmost());
                  }},
        // Space opens a focused drop-down, as everywhere else; the channel plays on.
        FocusCase{"SpaceInTheChannelListOpensIt", true, channelList, Qt::Key_Space, false,
                  [](RemoteKeys& t) {
                      EXPECT_TRUE(QTest::qWaitFor(
                          [&] { return t.window->Combo1->view()->isVisible(); }, kWait))
                          << "the list stays shut";
                      EXPECT_NE(t.player->playState(), PlayState::Paused);
                      t.window->Combo1->hidePopup();
                  }},
        FocusCase{"SOnThePictureStops", true, picture, Qt::Key_S, false,
                  [](RemoteKeys& t) {
                      EXPECT_TRUE(QTest::qWaitFor(
                          [&] { return t.player->playState() == PlayState::Stopped; }, kWait));
                      EXPECT_EQ(t.player->noticeText(), QStringLiteral("已停止"));
                  }},
        FocusCase{"ReturnInTheChannelListGoesFullScreen", true, channelList, Qt::Key_Return, false,
                  [](RemoteKeys& t) { EXPECT_TRUE(t.player->fullScreen()); }},
        FocusCase{"ReturnOnThePictureGoesFullScreen", true, picture, Qt::Key_Return, false,
                  [](RemoteKeys& t) { EXPECT_TRUE(t.player->fullScreen()); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The window opens with the focus in the picture, where every TV key works; the browser
// around it is no stop of its own, and Tab goes along the row of controls, each with a name
// for a screen reader.
TEST_F(RemoteKeys, TheFocusStartsInThePictureAndTabGoesAlongTheRow) {
    EXPECT_EQ(QApplication::focusWidget(), player->pictureWidget());
    QStringList stops;
    // Six controls and seven rounds: the last must come back to the picture, which shows that the
    // Tab order closes on itself and has no further stops.
    for (int i = 0; i < 7; ++i) {
        QWidget* now = QApplication::focusWidget();
        ASSERT_TRUE(now) << "no focus after " << stops.join(' ').toStdString();
        stops << QAccessible::queryAccessibleInterface(now)->text(QAccessible::Name);
        pressKey(now, Qt::Key_Tab);
    }
    EXPECT_EQ(stops, (QStringList{"电视画面", "全屏", "软件选项", "刷新电视台列表", "电视台列表",
                                  "窗体置顶", "电视画面"}));
}

// Pausing and resuming show over the picture as the mute does, by the key or the bar alike.
TEST_F(RemoteKeys, PauseAndResumeAreShownOverThePicture) {
    playEntry(0);
    opened.clear();
    pressKey(focus(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->playState() == PlayState::Paused; }, kWait));
    EXPECT_EQ(player->noticeText(), QStringLiteral("已暂停"));
    player->togglePause();  // as the bar's button does
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->playState() == PlayState::Playing; }, kWait));
    EXPECT_EQ(player->noticeText(), QStringLiteral("继续播放"));
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(RemoteKeys, HoldingDownZapsThroughChannelsAndOpensOnlyTheLast) {
    playEntry(0);
    opened.clear();
    // A held key: one press, then repeated release/press pairs, one last release.
    sendKey(focus(), QEvent::KeyPress, Qt::Key_Down);
    for (int i = 0; i < 4; ++i) {
        sendKey(focus(), QEvent::KeyRelease, Qt::Key_Down, {}, true);
        sendKey(focus(), QEvent::KeyPress, Qt::Key_Down, {}, true);
        EXPECT_TRUE(opened.isEmpty()) << "no stream opens while the key is held";
    }
    // The first release without the repeat flag: this is what tells the end of the hold from the
    // releases inside it.
    sendKey(focus(), QEvent::KeyRelease, Qt::Key_Down);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 3000));
    // One opening has been seen; waiting two settle times longer gives a second one the chance to
    // show up in opensEntry's exact count.
    QTest::qWait(RemoteControl::kZapSettleMs * 2);
    // Five steps through three entries from the first: 0 -> 1 2 0 1 2.
    opensEntry(*this, 2);
}

TEST_F(RemoteKeys, QuickPressesOpenTheFirstAndWhereTheyStop) {
    playEntry(0);
    opened.clear();
    // Five full presses from row 0 through three entries end on (0 + 5) % 3 = 2. The streams in
    // between are skipped: at most the first and the last are opened.
    for (int i = 0; i < 5; ++i) pressKey(focus(), Qt::Key_Down);
    QTest::qWait(RemoteControl::kZapSettleMs * 3);
    EXPECT_LE(opened.size(), 2) << opened.join(' ').toStdString();
    EXPECT_EQ(window->Combo1->currentIndex(), 2);
    EXPECT_EQ(player->URL(), urlOfEntry(*window->Combo1, 2));
}

TEST_F(RemoteKeys, NoKeyActsWhileTheListIsDroppedDown) {
    window->Combo1->showPopup();
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
    // An open popup receives the keyboard in place of the window, so that is where a real M would
    // go.
    pressKey(QApplication::activePopupWidget(), Qt::Key_M);
    EXPECT_FALSE(player->muted());
    window->Combo1->hidePopup();
}

TEST_F(RemoteKeys, ThePickedChannelsNameShowsWhenItPlays) {
    window->Combo1->setCurrentIndex(1);
    // Qt sends activated for a user's choice, not for setCurrentIndex, so it is emitted by hand.
    // This goes through the window's own connection, where playEntry calls the handler directly.
    emit window->Combo1->activated(1);  // as a pick with the mouse
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->playState() == PlayState::Playing; }, kWait));
    EXPECT_EQ(player->noticeText(), window->Combo1->itemText(1));
}

TEST_F(RemoteKeys, VolumeAndMuteAreKeptBetweenRunsAndTvDatIsUntouched) {
    pressKey(focus(), Qt::Key_Down, Qt::ControlModifier);
    pressKey(focus(), Qt::Key_M);
    // Destroying the window stands for the end of the program. The station stays, so the second
    // window finds the same program folder.
    window.reset();  // the program ends
    ASSERT_TRUE(QFileInfo::exists(volumeSettingsPath()));
    EXPECT_FALSE(QFileInfo::exists(subscriptionFilePath(Module1::DataDir)));

    opened.clear();
    openWindow();
    // 100 less one step is 95. Both values are there before a channel is picked, so they come from
    // the saved settings and not from the engine.
    EXPECT_EQ(player->volume(), 95);
    EXPECT_TRUE(player->muted());
    // The engine is made for the first channel picked, and plays at the kept volume.
    window->Combo1->setCurrentIndex(1);
    emit window->Combo1->activated(1);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return player->engineProperty("volume").toDouble() == 95.0; }, kWait))
        << player->engineProperty("volume").toStdString();
}

// Every way into full screen: in only while a stream plays, out always.
struct FullScreenWay {
    const char* name;
    std::function<void(RemoteKeys&)> use;
    bool leavesToo;  // the same way also leaves full screen
};

void PrintTo(const FullScreenWay& w, std::ostream* out) { *out << w.name; }

class FullScreenWays : public RemoteKeys, public ::testing::WithParamInterface<FullScreenWay> {};

TEST_P(FullScreenWays, GoFullScreenOnlyWhilePlayingAndLeaveAlways) {
    const FullScreenWay& way = GetParam();
    way.use(*this);
    EXPECT_FALSE(player->fullScreen()) << "full screen with nothing playing";

    playEntry(0);
    way.use(*this);
    ASSERT_TRUE(player->fullScreen());
    // Skipped for the button, where only the way in is checked; the last line then leaves full
    // screen.
    if (way.leavesToo) {
        way.use(*this);
        EXPECT_FALSE(player->fullScreen());
    }
    player->setFullScreen(false);
}

void doubleClickPicture(RemoteKeys& t) {
    QWidget* picture = t.player->pictureWidget();
    // The picture is asked for anew at each call, so the point is its middle at its present size,
    // in the window or in full screen.
    QTest::mouseDClick(picture, Qt::LeftButton, {}, picture->rect().center());
}

INSTANTIATE_TEST_SUITE_P(
    MainWindow, FullScreenWays,
    ::testing::Values(
        FullScreenWay{"TheButton", [](RemoteKeys& t) { t.window->Command1->click(); }, false},
        FullScreenWay{"F", [](RemoteKeys& t) { pressKey(t.focus(), Qt::Key_F); }, true},
        FullScreenWay{"F11", [](RemoteKeys& t) { pressKey(t.focus(), Qt::Key_F11); }, true},
        FullScreenWay{"Enter", [](RemoteKeys& t) { pressKey(t.focus(), Qt::Key_Return); }, true},
        FullScreenWay{"DoubleClickOnThePicture", doubleClickPicture, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
