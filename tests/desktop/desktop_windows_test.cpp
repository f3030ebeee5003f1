// Window behaviour under a real window manager (openbox on a virtual X
// display, see with_window_manager.sh): the pointer is moved and pressed for
// real with xdotool, and what the window manager did is read back from X.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <clocale>
#include <functional>

#include "catalogue/readfrm.h"
#include "firstrun/firsrfrm.h"
#include "fixtures/http_test_server.h"
#include "options/clickable_label.h"
#include "options/options.h"
#include "platform/browser/browser_control.h"
#include "player/mainfrm.h"
#include "startup/module1.h"
#include "startup/qt_translations.h"
#include "startup/rules/settings.h"
#include "startup/rules/startup_rules.h"
#include "windows/window_test_support.h"

namespace {

// Runs a desktop tool while this program keeps handling its events, as it
// would while a user works the mouse; returns what the tool printed.
QString run(const QString& tool, const QStringList& arguments) {
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << tool.toStdString() << " does not start";
        return {};
    }
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000)) {
        ADD_FAILURE() << tool.toStdString() << " does not finish";
        process.kill();
        process.waitForFinished();
        return {};
    }
    EXPECT_EQ(process.exitCode(), 0)
        << tool.toStdString() << " " << arguments.join(' ').toStdString() << ": "
        << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

void xdotool(const QStringList& arguments) { run(QStringLiteral("xdotool"), arguments); }

// Runs xdotool while this program is busy and handles none of its events, as
// a program that is drawing video may be for a few tens of milliseconds: it
// sees what the pointer did only afterwards.
void xdotoolWhileBusy(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

void pointerTo(QPoint global) {
    xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())});
}

// The window's place on the screen as the X server has it.
QPoint placeOnScreen(const QWidget& window) {
    const QString out =
        run(QStringLiteral("xdotool"), {"getwindowgeometry", QString::number(window.winId())});
    const qsizetype at = out.indexOf(QStringLiteral("Position: "));
    if (at < 0) return {};
    const QStringList xy = out.mid(at + 10).section(QLatin1Char(' '), 0, 0).split(',');
    return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint();
}

// Lets the window manager catch up with what the pointer did: when it is
// moving the window, it does so on each pointer motion it receives.
void letTheWindowManagerCatchUp() { QTest::qWait(500); }

// --- The options window, dragged by its skin or its page -----------------------

struct DragCase {
    const char* name;
    bool byPage;  // the channel page; else the skin around it
    bool drag;    // press, move past the drag distance, release; else a 10 ms click
    bool busy;    // the program sees the pointer's doings only after they are over
    bool moves;
};

void PrintTo(const DragCase& c, std::ostream* out) { *out << c.name; }

class OptionsDragTest : public ::testing::TestWithParam<DragCase> {};

TEST_P(OptionsDragTest, MovesOnlyWhileTheButtonIsHeldPastTheDragDistance) {
    const DragCase& c = GetParam();
    CatalogueStation surroundings;  // no catalogue, an empty program folder
    mainfrm main;
    Options window(main, nullptr);
    window.Form_Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    xdotool({"windowactivate", "--sync", QString::number(window.winId())});

    // A bare spot: left of the page on the skin, or on the page above its arrows.
    QWidget* by = c.byPage ? window.Can1 : window.CanTopmost;
    const QPoint spot = c.byPage ? QPoint(window.Can1->width() / 2, 6) : QPoint(20, 150);
    ASSERT_EQ(by->childAt(spot), nullptr) << "the spot is bare";
    // Where the spot really is: the window manager placed the window itself.
    const QPoint before = placeOnScreen(window);
    const QPoint start = before + by->mapTo(&window, spot);
    pointerTo(start);
    const QPoint far = start + QPoint(90, 60);
    const QStringList beyondDragDistance{
        "mousemove",
        QString::number(start.x() + QApplication::startDragDistance() + 5),
        QString::number(start.y()),
        "mousemove",
        QString::number(far.x()),
        QString::number(far.y())};

    // Where a drag takes the pointer in all: first a long way at once, past the drag distance
    // in one step, then a short way on.
    const QPoint dragged(-180, -135);
    if (c.drag && !c.busy) {
        xdotool({"mousedown", "1"});
        pointerTo(start + QPoint(-164, -135));
        QTRY_VERIFY_WITH_TIMEOUT(placeOnScreen(window) != before, 20000);
        letTheWindowManagerCatchUp();
        pointerTo(start + dragged);
        letTheWindowManagerCatchUp();
        xdotool({"mouseup", "1"});
    } else if (c.drag) {
        xdotoolWhileBusy(QStringList{"mousedown", "1"} + beyondDragDistance +
                         QStringList{"mouseup", "1"});
    } else if (c.busy) {
        xdotoolWhileBusy({"mousedown", "1", "sleep", "0.01", "mouseup", "1"});
    } else {
        xdotool({"mousedown", "1", "sleep", "0.01", "mouseup", "1"});
    }
    letTheWindowManagerCatchUp();
    const QPoint settled = placeOnScreen(window);
    if (c.moves) {
        // The window kept its place under the pointer from the press on.
        const QPoint moved = settled - before;
        EXPECT_EQ(moved, dragged) << "moved by " << moved.x() << "," << moved.y();
    } else {
        EXPECT_EQ(settled, before);
    }

    // With no button held the window stays where it is, however the pointer goes.
    pointerTo(start + QPoint(150, 120));
    pointerTo(start + QPoint(200, 40));
    letTheWindowManagerCatchUp();
    EXPECT_EQ(placeOnScreen(window), settled) << "the window follows a pointer without a button";
    // A stuck move would take this click for its end.
    window.Command1->click();
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, OptionsDragTest,
    ::testing::Values(DragCase{"ClickOnTheSkin", false, false, false, false},
                      DragCase{"ClickOnTheSkinWhileBusy", false, false, true, false},
                      DragCase{"ClickOnThePageWhileBusy", true, false, true, false},
                      DragCase{"DragByTheSkin", false, true, false, true},
                      DragCase{"DragByThePage", true, true, false, true},
                      DragCase{"DragOverBeforeTheProgramSawIt", false, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Keep on top ---------------------------------------------------------------

// The managed windows, bottom to top, as the window manager stacks them.
QList<WId> stacking() {
    const QString out = run(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"});
    QList<WId> ids;
    const qsizetype hash = out.indexOf(QLatin1Char('#'));
    if (hash < 0) return ids;
    for (const QString& id : out.mid(hash + 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << id.trimmed().toULongLong(nullptr, 16);
    return ids;
}

bool above(WId upper, WId lower) {
    const QList<WId> ids = stacking();
    return ids.contains(upper) && ids.contains(lower) && ids.indexOf(upper) > ids.indexOf(lower);
}

bool activeWindowIs(WId id) {
    const QString out = run(QStringLiteral("xdotool"), {"getactivewindow"});
    return out.trimmed().toULongLong() == id;
}

void activate(const QWidget& window) {
    xdotool({"windowactivate", "--sync", QString::number(window.winId())});
    QTRY_VERIFY_WITH_TIMEOUT(activeWindowIs(window.winId()), 20000);
}

bool netWmStateAbove(WId id) {
    return run(QStringLiteral("xprop"), {"-id", QString::number(id), "_NET_WM_STATE"})
        .contains(QStringLiteral("_NET_WM_STATE_ABOVE"));
}

TEST(KeepOnTop, StaysTheSameWindowGoesAboveOthersAndKeepsItsTooltips) {
    CatalogueStation surroundings;  // no catalogue, an empty program folder
    mainfrm main;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // Another window over the same place, as a browser on the user's desktop.
    QWidget other;
    other.setWindowTitle(QStringLiteral("另一个窗口"));
    other.setGeometry(main.geometry());
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    const WId id = main.winId();

    struct Step {
        bool onTop;
        const char* tooltip;
    };
    for (const Step& step : {Step{true, "取消置顶"}, Step{false, "窗体置顶"}}) {
        SCOPED_TRACE(step.onTop ? "on" : "off");
        activate(main);
        main.Istop->click();
        ASSERT_EQ(main.winId(), id) << "the native window was made anew";
        EXPECT_EQ(main.Istop->toolTip(), QString::fromUtf8(step.tooltip));
        QTRY_COMPARE_WITH_TIMEOUT(netWmStateAbove(id), step.onTop, 20000);
        // The other window is activated, so the window manager raises it as
        // far as it may go: over the main window unless that is kept on top.
        activate(other);
        EXPECT_EQ(above(id, other.winId()), step.onTop);
        EXPECT_EQ(above(other.winId(), id), !step.onTop);
    }
    EXPECT_EQ(main.winId(), id);
    EXPECT_TRUE(main.isVisible());

    // A tooltip still shows for the main window's controls.
    activate(main);
    QTRY_VERIFY_WITH_TIMEOUT(above(id, other.winId()), 20000);
    QToolTip::hideText();
    pointerTo(main.Istop->mapToGlobal(main.Istop->rect().center()) + QPoint(1, 0));
    pointerTo(main.Istop->mapToGlobal(main.Istop->rect().center()));
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), 20000);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("窗体置顶"));
}

// --- Where the windows open -------------------------------------------------------

// The window's outer rectangle (its frame) as the window manager placed it.
QRect frameOnScreen(const QWidget& window) {
    const QString info = run(QStringLiteral("xwininfo"), {"-id", QString::number(window.winId())});
    auto field = [&](const char* name) {
        const qsizetype at = info.indexOf(QLatin1String(name));
        return at < 0 ? 0 : info.mid(at + qstrlen(name)).section('\n', 0, 0).trimmed().toInt();
    };
    const QRect client(field("Absolute upper-left X:"), field("Absolute upper-left Y:"),
                       field("Width:"), field("Height:"));
    // left, right, top, bottom
    const QString extents = run(QStringLiteral("xprop"),
                                {"-id", QString::number(window.winId()), "_NET_FRAME_EXTENTS"});
    const QStringList e = extents.section('=', 1).split(',');
    if (e.size() != 4) return client;
    return client.adjusted(-e[0].trimmed().toInt(), -e[2].trimmed().toInt(), e[1].trimmed().toInt(),
                           e[3].trimmed().toInt());
}

// The window manager's commands the window offers, as it tells every X window
// manager (the Motif hints): the boxes on its title bar and the matching
// commands. (openbox keeps close and minimise whatever a window says.)
QStringList offeredCommands(const QWidget& window) {
    const QString hints =
        run(QStringLiteral("xprop"), {"-id", QString::number(window.winId()), "_MOTIF_WM_HINTS"});
    const QStringList fields = hints.section('=', 1).split(',');
    if (fields.size() < 2 || !(fields[0].trimmed().toUInt(nullptr, 16) & 1)) return {"ALL"};
    const uint functions = fields[1].trimmed().toUInt(nullptr, 16);
    QStringList offered;
    if (functions & 1) offered << "ALL";
    if (functions & 2) offered << "RESIZE";
    if (functions & 4) offered << "MOVE";
    if (functions & 8) offered << "MINIMISE";
    if (functions & 16) offered << "MAXIMISE";
    if (functions & 32) offered << "CLOSE";
    return offered;
}

struct PlacementCase {
    const char* name;
    std::function<QWidget*(mainfrm& main, BrowserControl& webData)> open;
    bool centred;  // else at the top-left corner of the screen's free area
    bool keptOnTop;
    QStringList commands;  // the window manager's commands it offers (all: none said)
};

void PrintTo(const PlacementCase& c, std::ostream* out) { *out << c.name; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, OpensWhereItBelongs) {
    const PlacementCase& c = GetParam();
    CatalogueStation surroundings;  // no catalogue
    mainfrm main;
    BrowserControl webData;
    QWidget* window = c.open(main, webData);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    letTheWindowManagerCatchUp();
    const QRect frame = frameOnScreen(*window);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    if (c.centred) {
        const QPoint off = frame.center() - free.center();
        EXPECT_LE(off.manhattanLength(), 2) << "off the middle by " << off.x() << "," << off.y();
    } else {
        EXPECT_EQ(frame.topLeft(), free.topLeft());
    }
    EXPECT_EQ(netWmStateAbove(window->winId()), c.keptOnTop);
    QTest::qWait(100);
    EXPECT_EQ(offeredCommands(*window), c.commands);
    window->close();
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, Placement,
    ::testing::Values(PlacementCase{"MainWindowAtTheTopLeftWithoutMaximiseBox",
                                    [](mainfrm& main, BrowserControl&) -> QWidget* {
                                        main.show();
                                        return &main;
                                    },
                                    false,
                                    false,
                                    {"MOVE", "MINIMISE", "CLOSE"}},
                      PlacementCase{"OptionsCentred",
                                    [](mainfrm& main, BrowserControl&) -> QWidget* {
                                        auto* options = new Options(main, nullptr);
                                        options->setAttribute(Qt::WA_DeleteOnClose);
                                        options->Form_Load();
                                        return options;
                                    },
                                    true,
                                    true,
                                    {"ALL"}},
                      PlacementCase{"LoadingWindowCentredOnTopWithoutBoxes",
                                    [](mainfrm& main, BrowserControl& webData) -> QWidget* {
                                        main.show();
                                        auto* loading = new Readfrm(webData, &main);
                                        loading->setAttribute(Qt::WA_DeleteOnClose);
                                        loading->show();
                                        return loading;
                                    },
                                    true,
                                    true,
                                    {"MOVE"}},
                      PlacementCase{"FirstRunCentredWithoutBoxes",
                                    [](mainfrm& main, BrowserControl&) -> QWidget* {
                                        auto* firstRun = new Firsrfrm(main);
                                        firstRun->setAttribute(Qt::WA_DeleteOnClose);
                                        firstRun->show();
                                        return firstRun;
                                    },
                                    true,
                                    false,
                                    {"RESIZE", "MOVE"}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- A second start --------------------------------------------------------------

QString windowState(WId id) {
    return run(QStringLiteral("xprop"), {"-id", QString::number(id), "WM_STATE"});
}

// The first visible window whose title starts with the text; 0 while there is none.
WId windowTitled(const QString& start) {
    QProcess search;
    search.start(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^" + start});
    if (!search.waitForFinished(10000)) return 0;
    return QString::fromUtf8(search.readAllStandardOutput()).section('\n', 0, 0).toULongLong();
}

// The real program, started twice from one program folder: the second start
// ends, and the first one's main window, minimised, comes back in front.
TEST(SecondStart, BringsTheMinimisedMainWindowBackInFront) {
    QTemporaryDir folder;
    const QString program = folder.filePath("quorvane");
    ASSERT_TRUE(QFile::copy(QUORVANE_BINARY_DIR "/quorvane", program));
    QFile tvDat(folder.filePath("tv.dat"));
    ASSERT_TRUE(tvDat.open(QIODevice::WriteOnly) && tvDat.write(" 0 \r\n") == 5);
    tvDat.close();
    HttpTestServer server;
    server.respond(QString::fromLatin1(Settings::kCataloguePath), 200,
                   {{"Content-Type", "application/javascript"}},
                   "var myname=\"-,CCTV\";\nvar myurl=\"-,http://127.0.0.1:9/a\";\n");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QUORVANE_CATALOGUE_HOST", "127.0.0.1:" + QString::number(server.port()));
    env.insert("HOME", folder.path());
    auto start = [&] {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(program, {});
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    };
    auto first = start();
    WId main = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            main = windowTitled(QStringLiteral("Quorvane  "));
            return main != 0;
        },
        30000))
        << "the first start shows no main window";
    // A first start still settling (its list loading) may show its window once more: minimised
    // again until it stays so.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            xdotool({"windowminimize", "--sync", QString::number(main)});
            QTest::qWait(300);
            return windowState(main).contains(QStringLiteral("Iconic"));
        },
        15000))
        << windowState(main).toStdString();

    auto second = start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return second->state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(second->exitCode(), 0) << "the second start ends";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return windowState(main).contains(QStringLiteral("Normal")); }, 10000))
        << "still minimised: " << windowState(main).toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return activeWindowIs(main); }, 10000)) << "not in front";
    EXPECT_EQ(first->state(), QProcess::Running);
    first->terminate();
    if (!first->waitForFinished(5000)) first->kill();
}

// --- The options window's page keys, as X delivers them ------------------------

// X11 gives Ctrl+Shift+Tab as Backtab with Ctrl alone: it must switch back as
// Ctrl+PageUp does. Each key switches to the other page.
TEST(OptionsKeys, EveryPageKeySwitchesAsTheKeyboardSendsIt) {
    CatalogueStation surroundings;
    mainfrm main;
    Options window(main, nullptr);
    window.Form_Load();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    xdotool({"windowactivate", "--sync", QString::number(window.winId())});
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (const char* keys :
         {"ctrl+Tab", "ctrl+shift+Tab", "ctrl+Next", "ctrl+Prior", "ctrl+shift+ISO_Left_Tab"}) {
        SCOPED_TRACE(keys);
        const bool channelPageBefore = window.Can1->isVisible();
        xdotool({"key", "--window", QString::number(window.winId()), keys});
        QTRY_COMPARE_WITH_TIMEOUT(window.Can1->isVisible(), !channelPageBefore, 10000);
    }
    window.Command1->click();
}

}  // namespace
