// The options window and the first-run window on the offscreen platform, with
// the catalogue served from 127.0.0.1 and tv.dat in a temporary folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "catalogue/rules/channel_order.h"
#include "firstrun/firsrfrm.h"
#include "fixtures/loading_pace.h"
#include "fixtures/modal_answerer.h"
#include "fixtures/window_titles.h"
#include "options/clickable_label.h"
#include "options/options.h"
#include "platform/media/player/media_player.h"
#include "platform/window/colour_key.h"
#include "platform/window/uniform_list_view.h"
#include "player/mainfrm.h"
#include "player/player_page.h"
#include "startup/module1.h"
#include "subscriptions/tv_dat.h"
#include "windows/window_test_support.h"

namespace {

// Of a loading window these tests need only what it read.
const auto* const hurriedLoadingWindows =
    ::testing::AddGlobalTestEnvironment(new HurriedLoadingWindows);

// Pinyin order: 安徽 (an), 北京 (bei), 东方 (dong), 湖南 (hu). U = 4, and the
// options window offers all four after the placeholder, as the main list does.
const QStringList kOffered{"安徽卫视", "北京卫视", "东方卫视", "湖南卫视"};
// What the main list must show when every channel is subscribed. It sits beside kOffered so that a
// check on the main list and a check on the options window's left list each name the list they
// mean, though the four names are equal.
const QStringList kEveryChannel{"安徽卫视", "北京卫视", "东方卫视", "湖南卫视"};

// The catalogue as a finished load leaves it, without the load's wait.
void assumeLoaded() {
    // The two arrays run in step: the address of a channel has the index of its name, so both are
    // assigned together. Element 0 is the placeholder, which puts 湖南卫视 at 1 and 安徽卫视 at 4, the
    // same numbers that tv.dat stores.
    Module1::ChannelNames.assign(kNames);
    Module1::ChannelUrls.assign(kUrls);
}

// Reads through the model, not the painted rows, so entries scrolled out of view or on a hidden
// page are listed too, in row order. An empty list gives an empty result.
QStringList listEntries(const QAbstractItemView& list) {
    QStringList entries;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        entries << list.model()->index(row, 0).data().toString();
    return entries;
}

// Replaces the selection without a mouse press or a key. Callers then enable the arrow button by
// hand, because click() on a disabled button does nothing and the move would silently not happen.
void selectRows(QAbstractItemView& list, std::initializer_list<int> rows) {
    list.selectionModel()->clearSelection();
    for (int row : rows)
        list.selectionModel()->select(list.model()->index(row, 0), QItemSelectionModel::Select);
}

// Clicks on a button after the current event has been handled, so that an
// answer never runs the rest of the program inside the answerer's timer.
void clickLater(QAbstractButton* button) {
    // The queued call returns at once and the click runs when the event loop next gets control. A
    // direct click could start a load or another modal window while the answerer is still inside
    // its own callback.
    QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}

// Values copied out of a message box while it is open, so that a test can check them after the box
// has closed.
struct SeenBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// The returned answer keeps a reference to the caller's optional, which must therefore still exist
// when the box appears. An optional that stays empty means that no box was answered, and the tests
// assert on that before they read it.
ModalAnswerer::Answer noteAndClose(std::optional<SeenBox>& seen) {
    return [&seen](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        ASSERT_NE(box, nullptr);
        // Noted before the click is queued: once OK is pressed the box may no longer be there to
        // read.
        seen = SeenBox{box->windowTitle(), box->text(), box->icon()};
        clickLater(box->button(QMessageBox::Ok));
    };
}

// Waits until the answerer has answered everything it was told to expect.
void waitForAnswers(const ModalAnswerer& answerer) {
    // The macro keeps the event loop running while it waits, which lets the answerer see the
    // windows and the queued clicks arrive. On a timeout it leaves this helper only, so callers
    // still check what they got.
    QTRY_VERIFY_WITH_TIMEOUT(answerer.pending() == 0, 20000);
}

// --- The notice about a missing catalogue --------------------------------------

struct NoticeCase {
    const char* name;
    bool loadSucceedsFirst;  // a load that brings a catalogue before the window opens
    bool loadFailsThen;      // a load that fails (Cancel at the retry prompt) after that
    // Expected for a failed load with no earlier catalogue behind it. In
    // ReloadFailedOverACatalogue the second load fails too, but the names of the first are still
    // held, so no notice comes; in NeverLoaded there are no names, but no load has failed either.
    bool notice;
};

class NoticeTest : public ::testing::TestWithParam<NoticeCase> {};

// Brings the main window to one of four load histories, then opens the options window over it.
// ReaddataErr is asserted after each load, so a wrong history stops the test before the notice is
// judged.
TEST_P(NoticeTest, ShownOnlyWhenTheLoadFailedAndNoCatalogueExists) {
    const NoticeCase& c = GetParam();
    CatalogueStation station;
    mainfrm main;
    ModalAnswerer answerer;
    if (c.loadSucceedsFirst) {
        station.serveCatalogue(kNames, kUrls);
        main.InitList();
        ASSERT_FALSE(main.ReaddataErr);
    }
    if (c.loadFailsThen) {
        station.serveNotFound();
        // Told to the answerer before InitList, which does not return while the retry prompt is
        // open. Registered afterwards, the answer would come too late and the call would hang.
        answerer.expect(kRetryTitle, ModalAnswerer::clickStandardButton(QMessageBox::Cancel));
        main.InitList();
        ASSERT_TRUE(main.ReaddataErr);
    }
    std::optional<SeenBox> notice;
    if (c.notice) answerer.expect(kNoticeTitle, noteAndClose(notice));

    Options window(main, &main);
    window.Form_Load();
    if (c.notice) waitForAnswers(answerer);
    QTest::qWait(100);  // a notice that should not come has had its chance
    // The answerer also records modal windows it was not told to expect, so this catches a notice
    // that appears in a case where none should.
    EXPECT_EQ(answerer.seenTitles().contains(kNoticeTitle), c.notice);
    EXPECT_TRUE(window.isVisible());
    if (c.notice) {
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->icon, QMessageBox::Information);
        EXPECT_EQ(notice->text,
                  QStringLiteral("您好，您当前尚未联网同步数据，部分功能无法正常使用。\r\n"
                                 "请点击[同步网络最新数据]按钮进行同步。"));
        // No name ever arrived in this case, so there is nothing to offer on the left and nothing
        // to show as subscribed on the right.
        EXPECT_TRUE(listEntries(*window.List1).isEmpty());
        EXPECT_TRUE(listEntries(*window.List2).isEmpty());
    }
    // Holds for the failed reload as well: a load that ends in Cancel leaves the names of the
    // earlier one in place, and the left list is filled from those.
    if (c.loadSucceedsFirst) {
        EXPECT_EQ(listEntries(*window.List1), kOffered);
    }
    window.Command1->click();
    EXPECT_FALSE(window.isVisible());
}

// The two load flags have four combinations and all of them are here. Only a failure without a
// success before it expects the notice.
INSTANTIATE_TEST_SUITE_P(Options, NoticeTest,
                         ::testing::Values(NoticeCase{"LoadFailed", false, true, true},
                                           NoticeCase{"LoadSucceeded", true, false, false},
                                           NoticeCase{"NeverLoaded", false, false, false},
                                           NoticeCase{"ReloadFailedOverACatalogue", true, true,
                                                      false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Shell: tabs, shape, link, drag --------------------------------------------

class ShellTest : public ::testing::Test {
protected:
    // The arrays are filled before Form_Load, which builds both lists from them. No tv.dat is
    // written, and a missing file counts as everything subscribed, so the right list starts with
    // all four channels and so does the left.
    void SetUp() override {
        assumeLoaded();
        window.Form_Load();
    }
    // Declaration order matters: the options window takes a reference to the main window, so main
    // is built before it and destroyed after it, and the station with its temporary tv.dat
    // outlives both.
    CatalogueStation station;
    mainfrm main;
    Options window{main, &main};
};

// Every caption and tooltip, character for character.
TEST_F(ShellTest, CaptionsAndTooltipsAreExact) {
    struct Text {
        QWidget* control;
        const char* caption;  // "" for a picture button
        const char* tooltip;  // "" for none
    };
    const Text texts[] = {
        {window.Command1, "取消", ""},
        {window.Command2, "保存", ""},
        {window.cmdSelect_add, "->", "增加选中项"},
        {window.cmdSelect_rm, "<-", "取消选中项"},
        {window.cmdSelect_addall, ">>", "增加全部项"},
        {window.cmdSelect_rmall, "<<", "取消全部项"},
        {window.Command3, "", "同步网络最新数据"},
        {window.Label1, "点击访问工作室的软件网站", "点击访问《Orrindale》"},
    };
    for (const Text& t : texts) {
        // Label1 is a label and the other controls are buttons, so the button cast gives null for
        // it and the text is read through QLabel. A control added to the table must be one or the
        // other, since the second cast is used unchecked.
        const QString caption = qobject_cast<QAbstractButton*>(t.control)
                                    ? qobject_cast<QAbstractButton*>(t.control)->text()
                                    : qobject_cast<QLabel*>(t.control)->text();
        // Each check prints the row's other text on failure, which tells the rows apart even where
        // the caption or the tooltip is empty.
        EXPECT_EQ(caption, QString::fromUtf8(t.caption)) << t.tooltip;
        EXPECT_EQ(t.control->toolTip(), QString::fromUtf8(t.tooltip)) << t.caption;
    }
    EXPECT_EQ(window.OptionsLabel->text(),
              QStringLiteral("　　感谢你使用“Velmora”软件。欢迎您访问我的网站下载其他软件。"));
}

// Records the lists and the look of the active tab, goes to the about page and back, and compares.
// Moving a channel first makes the left list differ from a freshly filled one, so a page switch
// that refilled the lists would show.
TEST_F(ShellTest, TabsSwitchPagesAndKeepTheLists) {
    EXPECT_TRUE(window.Can1->isVisible());
    EXPECT_EQ(window.windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
    // The window type is a value in several bits, not a flag of its own: Qt::Tool shares bits with
    // Qt::Dialog and Qt::Popup. Testing it with & alone would pass for a dialog too, so the type
    // is masked out and compared whole.
    EXPECT_EQ((window.windowFlags() & Qt::WindowType_Mask), Qt::Tool) << "not in the taskbar";
    EXPECT_EQ(window.size(), QSize(588, 353));

    // Row 2 is 东方卫视. The right list already holds it, so the move takes it off the left and adds
    // nothing on the right.
    selectRows(*window.List1, {2});
    window.cmdSelect_add->setEnabled(true);
    window.cmdSelect_add->click();
    const QStringList left = listEntries(*window.List1);
    const QStringList right = listEntries(*window.List2);
    EXPECT_EQ(right, kOffered) << "a channel the right list holds is listed once";
    const QImage channelTab = window.Button1->keyedPicture();
    const QImage drawnTab(":/BUTTON1_CLICK");
    // QImage treats pictures of different pixel formats as unequal, so the resource is first
    // brought to the format of the tab's picture. After that only the pixels decide.
    EXPECT_EQ(channelTab, drawnTab.convertToFormat(channelTab.format()))
        << "the drawn tab, not a stand-in";
    EXPECT_FALSE(window.CanTopmost->keyedPicture().isNull()) << "the skin";

    QTest::mouseClick(window.Button2, Qt::LeftButton);
    EXPECT_FALSE(window.Can1->isVisible());
    EXPECT_TRUE(window.OptionsLabel->isVisible());
    EXPECT_TRUE(window.Label1->isVisible());
    EXPECT_NE(window.Button1->keyedPicture(), channelTab) << "the channel tab is inactive";

    QTest::mouseClick(window.Button1, Qt::LeftButton);
    EXPECT_TRUE(window.Can1->isVisible());
    EXPECT_EQ(window.Button1->keyedPicture(), channelTab);
    EXPECT_EQ(listEntries(*window.List1), left);
    EXPECT_EQ(listEntries(*window.List2), right);
}

TEST_F(ShellTest, YellowIsCutOutOfTheWindow) {
    const QRegion shape = window.mask();
    // An empty region contains no point, so without this check the assertions that a point is cut
    // out would pass on a window with no mask at all.
    ASSERT_FALSE(shape.isEmpty());
    // The window's see-through yellow below the tabs, left of the skin.
    EXPECT_FALSE(shape.contains(QPoint(20, 300)));
    // The channel page, a list and Save.
    EXPECT_TRUE(shape.contains(window.Can1->mapTo(&window, QPoint(2, 2))));
    // The list lies inside the channel page, so its centre is mapped up to the window, whose
    // coordinates the mask uses. For Save and the tabs geometry() is already in those coordinates,
    // which holds as long as they are direct children of the window.
    EXPECT_TRUE(shape.contains(window.List1->mapTo(&window, window.List1->rect().center())));
    EXPECT_TRUE(shape.contains(window.Command2->geometry().center()));
    // The tab margins are key colour: the left edge of a tab is see-through.
    EXPECT_FALSE(shape.contains(window.Button1->geometry().topLeft()));
    EXPECT_TRUE(shape.contains(window.Button1->geometry().center()));
}

// The desktop's opener of web addresses, as the program finds it: an xdg-open
// on the PATH (here a folder of the test's own and nothing else), which
// records the address it was given and exits as told; or none at all. Puts
// PATH and the browser variables back when it goes.
class DesktopOpener {
public:
    // script: the body of xdg-open; null: there is no xdg-open.
    explicit DesktopOpener(const char* script) {
        // Values are saved before anything is changed. qgetenv gives a null array for a variable
        // that is not set and an empty one for a variable set to nothing, and the destructor
        // relies on that difference.
        for (const char* name : {"PATH", "BROWSER", "DEFAULT_BROWSER"})
            saved_.emplace_back(name, qgetenv(name));
        if (script) {
            QFile opener(folder_.filePath("xdg-open"));
            EXPECT_TRUE(opener.open(QIODevice::WriteOnly));
            // The address is recorded before the given body runs, so an opener that then fails or
            // kills itself has still left its record. Passing the address as an argument to '%s'
            // keeps percent signs in it from being read as formats.
            opener.write(QByteArray("#!/bin/sh\nprintf '%s' \"$1\" > '") +
                         QFile::encodeName(openedFile()) + "'\n" + script + "\n");
            // Closing flushes the script to disk and ends the write access, which has to happen
            // before it is run; the owner's execute bit set next is what lets it be found as a
            // program.
            opener.close();
            opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // PATH names this one folder, so no opener or browser installed on the machine can be
        // found. The script still works: its interpreter has an absolute path, and printf, echo,
        // exit and kill are built into the shell.
        qputenv("PATH", QFile::encodeName(folder_.path()));
        qunsetenv("BROWSER");
        qunsetenv("DEFAULT_BROWSER");
    }
    // Runs before the members are destroyed, so PATH points away from the temporary folder by the
    // time that folder is removed.
    ~DesktopOpener() {
        for (const auto& [name, value] : saved_) {
            // Null means the variable was not set before, so it is removed again. Putting back an
            // empty value instead would leave it set, which a program can tell from unset.
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    // A copy would put the environment back a second time, perhaps over changes made in between.
    DesktopOpener(const DesktopOpener&) = delete;
    DesktopOpener& operator=(const DesktopOpener&) = delete;

    // What xdg-open was asked to open; nothing before it ran.
    std::optional<QString> opened() const {
        // The script's redirection creates the file, so a file that cannot be opened means that
        // xdg-open has not run. This is what tells "nothing was opened" from "an empty address was
        // opened".
        QFile file(openedFile());
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return QString::fromUtf8(file.readAll());
    }

private:
    QString openedFile() const { return folder_.filePath("opened"); }
    QTemporaryDir folder_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

const QString kSite = QStringLiteral("https://studio.test/velmora/");
const QString kLinkFailureTitle = QStringLiteral("无法打开网站");

struct LinkCase {
    const char* name;
    // The body also decides how the opener ends: exit 0 counts as success, while status 3, death
    // by a signal and a missing program must all lead to the warning box.
    const char* opener;  // the body of xdg-open; null: none
    bool opens;
};

void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }

// ShellTest already derives from ::testing::Test, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class LinkTest : public ShellTest, public ::testing::WithParamInterface<LinkCase> {};

// The site link asks the desktop for a browser; when none could be opened the
// user is told so, with the address to open by hand, instead of nothing.
TEST_P(LinkTest, OpensTheMakersSiteOrSaysWhyNot) {
    const LinkCase& c = GetParam();
    // Set after the fixture has built and loaded the window, so the test holds only while the
    // address is read later than that.
    qputenv("QUORVANE_SITE_URL", kSite.toUtf8());
    DesktopOpener opener(c.opener);
    ModalAnswerer answerer;
    std::optional<SeenBox> box;
    // Registered only where a box is due. In the case that opens, an unexpected box still lands in
    // seenTitles and fails the check further down.
    if (!c.opens) answerer.expect(kLinkFailureTitle, noteAndClose(box));
    window.Button2_Click();
    EXPECT_EQ(window.Label1->text(), QStringLiteral("点击访问工作室的软件网站"));
    EXPECT_EQ(window.Label1->toolTip(), QStringLiteral("点击访问《Orrindale》"));
    EXPECT_EQ(window.OptionsLabel->text(),
              QStringLiteral("　　感谢你使用“Velmora”软件。欢迎您访问我的网站下载其他软件。"));

    // A right click comes first, while nothing has been opened: the wait gives a wrong reaction
    // time to start the script or show the box, and both must still be absent.
    QTest::mouseClick(window.Label1, Qt::RightButton);
    QTest::qWait(300);
    EXPECT_FALSE(opener.opened()) << "a right click opens nothing";
    EXPECT_FALSE(answerer.seenTitles().contains(kLinkFailureTitle));

    QTest::mouseClick(window.Label1, Qt::LeftButton);
    if (c.opens) {
        QTRY_VERIFY_WITH_TIMEOUT(opener.opened(), 10000);
        QTest::qWait(300);  // a box that should not come has had its chance
        EXPECT_FALSE(answerer.seenTitles().contains(kLinkFailureTitle));
    } else {
        // This branch checks the box alone. Whether the script ran depends on the case: the two
        // failing openers leave a record, while with no opener there is none.
        waitForAnswers(answerer);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->icon, QMessageBox::Warning);
        EXPECT_EQ(box->text,
                  QStringLiteral("没有能打开网页的浏览器。请在浏览器中访问：\n") + kSite);
    }
    // Applies to failing openers as well, since they record the address before they fail: even
    // when the user sees the warning, xdg-open must have been given the right address.
    if (opener.opened()) {
        EXPECT_EQ(*opener.opened(), kSite);
    }
    EXPECT_TRUE(window.isVisible());
    qunsetenv("QUORVANE_SITE_URL");
}

INSTANTIATE_TEST_SUITE_P(
    Options, LinkTest,
    ::testing::Values(LinkCase{"BrowserOpens", "exit 0", true},
                      LinkCase{"OpenerFindsNoBrowser",
                               "echo 'xdg-open: no method available for opening' >&2; exit 3",
                               false},
                      LinkCase{"OpenerKilled", "kill -9 $$", false},
                      LinkCase{"NoOpenerAtAll", nullptr, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds the event by Qt's rules: a press or release names its button, a move names none and only
// lists it as held, and a release lists nothing as held. A left drag's move thus has button
// NoButton and buttons LeftButton, which is where a drag handler has to look.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button, QPoint global) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // The local position is worked out anew for each event, because the target moves with the
    // window. A press at local (3, 3) is followed by a move at (33, 23); if the window has
    // followed by (30, 20), the release at the same global point is at (3, 3) again.
    QMouseEvent event(type, target->mapFromGlobal(global), global,
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST_F(ShellTest, DraggedByPageOrSkinWithTheLeftButtonOnly) {
    struct Drag {
        QWidget* by;
        Qt::MouseButton button;
        bool moves;
    };
    const Drag drags[] = {{window.CanTopmost, Qt::LeftButton, true},
                          {window.Can1, Qt::LeftButton, true},
                          {window.CanTopmost, Qt::RightButton, false},
                          {window.Can1, Qt::RightButton, false}};
    for (const Drag& drag : drags) {
        // Read afresh for each row, as the window stays where the last drag left it: after the two
        // left-button rows it is (60, 40) from where it began, and the right-button rows must
        // leave it there.
        const QPoint before = window.pos();
        const QPoint start = drag.by->mapToGlobal(QPoint(3, 3));
        sendMouse(drag.by, QEvent::MouseButtonPress, drag.button, start);
        sendMouse(drag.by, QEvent::MouseMove, drag.button, start + QPoint(30, 20));
        sendMouse(drag.by, QEvent::MouseButtonRelease, drag.button, start + QPoint(30, 20));
        EXPECT_EQ(window.pos(), drag.moves ? before + QPoint(30, 20) : before)
            << drag.by->metaObject()->className() << " " << int(drag.button);
    }
}

// --- Channel page --------------------------------------------------------------

TEST_F(ShellTest, ArrowsFollowPressesOfAnyButtonOnTheLists) {
    // Both arrows start disabled, though the lists have entries. The test then follows them
    // through presses in each list, moves in both directions and a Save, each step starting from
    // the lists the last one left.
    EXPECT_FALSE(window.cmdSelect_add->isEnabled());
    EXPECT_FALSE(window.cmdSelect_rm->isEnabled());
    EXPECT_EQ(window.cmdSelect_add->toolTip(), QStringLiteral("增加选中项"));
    EXPECT_EQ(window.cmdSelect_rmall->toolTip(), QStringLiteral("取消全部项"));

    // The button does not matter, only which list was pressed: a right click on the left list
    // enables "->" and leaves "<-" off.
    QTest::mouseClick(window.List1->viewport(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_TRUE(window.cmdSelect_add->isEnabled());
    EXPECT_FALSE(window.cmdSelect_rm->isEnabled());

    // A plain click selects the first entry; Ctrl-click adds the third.
    const int rowHeight = window.List1->sizeHintForRow(0);
    QTest::mouseClick(window.List1->viewport(), Qt::LeftButton, {}, QPoint(5, rowHeight / 2));
    // Half a row is added to land in the middle of the row: with rows 16 pixels high, y is 16 * 2
    // + 8 = 40, inside the third row, which spans 32 to 47.
    QTest::mouseClick(window.List1->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      QPoint(5, rowHeight * 2 + rowHeight / 2));
    window.cmdSelect_add->click();
    // 安徽卫视 and 东方卫视, rows 0 and 2, have left this list. The right one had them already, so it
    // stays at four entries in the same order.
    EXPECT_EQ(listEntries(*window.List1), QStringList({"北京卫视", "湖南卫视"}));
    EXPECT_EQ(listEntries(*window.List2), kOffered);

    QTest::mouseClick(window.List2->viewport(), Qt::MiddleButton, {}, QPoint(5, 5));
    EXPECT_FALSE(window.cmdSelect_add->isEnabled());
    EXPECT_TRUE(window.cmdSelect_rm->isEnabled());

    // Empties the right list and fills the left one with the whole offer again, including the two
    // channels moved before. Nothing is left to take off, so "<-" is disabled too.
    window.cmdSelect_rmall->click();
    EXPECT_FALSE(window.cmdSelect_rm->isEnabled());
    EXPECT_EQ(listEntries(*window.List1), kOffered);
    EXPECT_TRUE(listEntries(*window.List2).isEmpty());

    window.cmdSelect_addall->click();
    EXPECT_TRUE(listEntries(*window.List1).isEmpty());
    EXPECT_EQ(listEntries(*window.List2), kOffered);
    window.Command2->click();
    EXPECT_FALSE(window.isVisible());
    // With every channel on the right, Save writes the single value 0 for "everything" and not -1
    // followed by four indices.
    EXPECT_EQ(station.tvDatBytes(), QByteArray(" 0 \r\n"));
    EXPECT_EQ(comboEntries(*main.Combo1), kEveryChannel) << "the main list is rebuilt after Save";
}

// --- The keyboard and a screen reader --------------------------------------------

QString accessibleName(QWidget* widget) {
    // The interface belongs to Qt's accessibility cache and is not deleted here. A widget without
    // one yields an empty name, which the callers report as a failed comparison, not a crash.
    QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(widget);
    return readable ? readable->text(QAccessible::Name) : QString();
}

// NoRole for a widget that has no interface, which matches none of the roles the tests expect.
QAccessible::Role accessibleRole(QWidget* widget) {
    QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(widget);
    return readable ? readable->role() : QAccessible::NoRole;
}

// Every control by what a screen reader calls it and takes it for.
TEST_F(ShellTest, ScreenReaderHearsWhatEachControlDoes) {
    struct Heard {
        QWidget* control;
        const char* name;
        QAccessible::Role role;
    };
    const Heard heard[] = {
        {window.cmdSelect_add, "增加选中项", QAccessible::Button},
        {window.cmdSelect_rm, "取消选中项", QAccessible::Button},
        {window.cmdSelect_addall, "增加全部项", QAccessible::Button},
        {window.cmdSelect_rmall, "取消全部项", QAccessible::Button},
        {window.Command3, "同步网络最新数据", QAccessible::Button},
        {window.Command2, "保存", QAccessible::Button},
        {window.Command1, "取消", QAccessible::Button},
        {window.Button1, "频道", QAccessible::PageTab},
        {window.Button2, "关于", QAccessible::PageTab},
        {window.Label1, "点击访问工作室的软件网站", QAccessible::Link},
        {window.List1, "全部频道", QAccessible::List},
        {window.List2, "订阅的频道", QAccessible::List},
    };
    for (const Heard& h : heard) {
        EXPECT_EQ(accessibleName(h.control), QString::fromUtf8(h.name));
        EXPECT_EQ(accessibleRole(h.control), h.role) << h.name;
    }
    // state() returns a snapshot, so the lambda asks again at each call. A state kept from before
    // the press would still show the old tab as selected.
    auto selected = [](QWidget* tab) {
        return QAccessible::queryAccessibleInterface(tab)->state().selected;
    };
    EXPECT_TRUE(selected(window.Button1));
    EXPECT_FALSE(selected(window.Button2));
    // A reader's press on a tab switches the page.
    QAccessible::queryAccessibleInterface(window.Button2)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // The press goes through the accessibility action, without mouse or keyboard, and has to
    // change both the visible page and the selected state of the two tabs.
    EXPECT_FALSE(window.Can1->isVisible());
    EXPECT_FALSE(selected(window.Button1));
    EXPECT_TRUE(selected(window.Button2));
}

// Keys go to whichever widget of this window has the focus, as real typing would. A failed
// assertion here ends only the helper, and the calling test goes on.
void key(QWidget& window, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = window.focusWidget();
    ASSERT_NE(focus, nullptr) << "nothing has the focus";
    QTest::keyClick(focus, k, modifiers);
}

// Tab until the control has the focus; every stop on the way has a name.
void tabTo(QWidget& window, QWidget* control) {
    // Does nothing if the control has the focus already. The limit of 20 stops the loop for a
    // control that Tab cannot reach, and the assertion after it then fails, where an open loop
    // would go round for good.
    for (int i = 0; i < 20 && window.focusWidget() != control; ++i) {
        key(window, Qt::Key_Tab);
        QWidget* stop = window.focusWidget();
        ASSERT_NE(stop, nullptr);
        EXPECT_FALSE(accessibleName(stop).isEmpty())
            << "an unnamed focus stop: " << stop->metaObject()->className();
    }
    ASSERT_EQ(window.focusWidget(), control);
}

class KeyboardTest : public ::testing::Test {
protected:
    // tv.dat and the arrays must be in place before Form_Load reads them. The window is then made
    // active, since focus is only certain to behave as it does for a user in an active window; if
    // that fails, the test body does not run.
    void SetUp() override {
        station.writeTvDat("-1 \r\n 2 \r\n");  // 北京卫视
        assumeLoaded();
        window.Form_Load();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    // The same order as in ShellTest: the options window refers to main, and both are gone before
    // the station is.
    CatalogueStation station;
    mainfrm main;
    Options window{main, &main};
};

// Keys only: into the left list, a channel chosen with the arrow keys, "->"
// with Return, Save with Space; the window closes and the choice is saved.
TEST_F(KeyboardTest, MovesOneChannelAndSaves) {
    ASSERT_EQ(window.focusWidget(), window.List1) << "the window opens with the left list";
    // 北京卫视 is listed here although it is subscribed: on opening, the left list offers the whole
    // catalogue and is not what remains after taking away the right one.
    ASSERT_EQ(listEntries(*window.List1), kOffered);
    ASSERT_EQ(listEntries(*window.List2), QStringList{"北京卫视"});
    EXPECT_FALSE(window.cmdSelect_add->isEnabled());

    // Tab focus alone selects nothing, so the first Down lands on row 0. Two more reach row 2,
    // which is 东方卫视, index 3 in the catalogue.
    key(window, Qt::Key_Down);
    ASSERT_EQ(window.List1->selectionModel()->selectedIndexes(),
              QModelIndexList{window.List1->model()->index(0, 0)})
        << "the first Down chooses the first row";
    key(window, Qt::Key_Down);
    key(window, Qt::Key_Down);
    const QModelIndexList chosen = window.List1->selectionModel()->selectedIndexes();
    ASSERT_EQ(chosen.size(), 1);
    const QString name = chosen.front().data().toString();
    EXPECT_TRUE(window.cmdSelect_add->isEnabled()) << "a row chosen with the keys enables ->";
    EXPECT_FALSE(window.cmdSelect_rm->isEnabled());

    // The row stays selected and "->" is enabled at this point, so a Return that reached the arrow
    // or Save would change the right list or close the window.
    key(window, Qt::Key_Return);  // in a list: presses no button
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(listEntries(*window.List2), QStringList{"北京卫视"});

    tabTo(window, window.cmdSelect_add);
    key(window, Qt::Key_Return);
    EXPECT_FALSE(listEntries(*window.List1).contains(name));
    EXPECT_TRUE(listEntries(*window.List2).contains(name));

    tabTo(window, window.Command2);
    key(window, Qt::Key_Space);
    EXPECT_FALSE(window.isVisible());
    // tv.dat stores positions in the catalogue, not rows of the list, so the name is looked up
    // again in ChannelNames.
    const int index = Module1::ChannelNames.indexOf(name);
    // Save writes the right list from top to bottom, and that list is in pinyin order. 东方 comes
    // after 北京, so for it the expected lines are -1, 2 and then the value for index 3.
    const QByteArray indices = channelNameLess(name, QStringLiteral("北京卫视"))
                                   ? formatSubscriptionValue(index) + " 2 \r\n"
                                   : " 2 \r\n" + formatSubscriptionValue(index);
    EXPECT_EQ(station.tvDatBytes(), "-1 \r\n" + indices) << name.toStdString();
    EXPECT_EQ(comboEntries(*main.Combo1).size(), 2) << "the main list is rebuilt";
}

// In the right list the keys enable "<-" the same way.
TEST_F(KeyboardTest, ChoosingOnTheRightEnablesTheOtherArrow) {
    // The right list holds only 北京卫视 here, so Space selects that one row. Removing it empties the
    // list, while the left one, which offered the channel all along, stays as it was.
    tabTo(window, window.List2);
    key(window, Qt::Key_Space);
    EXPECT_TRUE(window.cmdSelect_rm->isEnabled());
    EXPECT_FALSE(window.cmdSelect_add->isEnabled());
    tabTo(window, window.cmdSelect_rm);
    key(window, Qt::Key_Space);
    EXPECT_TRUE(listEntries(*window.List2).isEmpty());
    EXPECT_EQ(listEntries(*window.List1), kOffered);

    key(window, Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible()) << "Esc is Cancel";
    // The channel had been taken off in the window, so a Cancel that saved would have changed the
    // 2 in this file.
    EXPECT_EQ(station.tvDatBytes(), QByteArray("-1 \r\n 2 \r\n")) << "Cancel writes nothing";
}

// The tabs switch from anywhere in the window with Ctrl+Tab and Ctrl+PageDown
// (back: Ctrl+Shift+Tab, Ctrl+PageUp), and with Space or Return on a tab;
// the focus goes with the tab. The about page's link takes Return.
TEST_F(KeyboardTest, TabsAndTheLinkAreReachable) {
    // The rows below leave the about page showing, which the end of the test needs: the link can
    // be reached with Tab only while its page is visible.
    qputenv("QUORVANE_SITE_URL", kSite.toUtf8());
    DesktopOpener opener("exit 0");
    struct Switch {
        const char* keys;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool aboutPage;
    };
    // Each row starts from the page the row before left, so their order matters. With two tabs
    // both directions wrap round: Ctrl+Tab goes to the about page and then back to the channels.
    // Qt reports Shift+Tab as Key_Backtab, which is why that key stands in the backward rows.
    const Switch switches[] = {
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, true},
        {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, false},
        {"Ctrl+PageDown", Qt::Key_PageDown, Qt::ControlModifier, true},
        {"Ctrl+PageUp", Qt::Key_PageUp, Qt::ControlModifier, false},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, true},
        // X11 drops the Shift of a Backtab.
        {"Ctrl+Shift+Tab from X11", Qt::Key_Backtab, Qt::ControlModifier, false},
        {"Return on the channel tab", Qt::Key_Return, Qt::NoModifier, false},
        {"Space on the about tab", Qt::Key_Space, Qt::NoModifier, true},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.keys);
        // Space and Return act on the tab that has the focus, so it is moved there first. The Ctrl
        // combinations are sent to whatever holds the focus at that moment.
        if (s.modifiers == Qt::NoModifier)
            tabTo(window, s.aboutPage ? window.Button2 : window.Button1);
        key(window, s.key, s.modifiers);
        EXPECT_EQ(window.Can1->isVisible(), !s.aboutPage);
        EXPECT_EQ(window.focusWidget(), s.aboutPage ? window.Button2 : window.Button1);
    }

    tabTo(window, window.Label1);
    key(window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(opener.opened(), 10000);
    EXPECT_EQ(*opener.opened(), kSite);
    qunsetenv("QUORVANE_SITE_URL");

    // Tab also leads from the about page to the buttons below it, which belong to the window and
    // not to either page.
    tabTo(window, window.Command1);
    key(window, Qt::Key_Return);
    EXPECT_FALSE(window.isVisible()) << "Cancel takes Return";
}

// --- Sync with the network -----------------------------------------------------

// The catalogue after an update: 北京卫视 moved to a new address, 东方卫视 is
// gone and 浙江卫视 (zhe) came in its place. U is 4 again.
const QStringList kNewNames{"标题", "湖南卫视", "北京卫视", "浙江卫视", "安徽卫视"};
// Index 3 now belongs to 浙江卫视. Anything that remembers a channel by index, as tv.dat does, means a
// different channel after this update, while anything that remembers a name does not.
const QStringList kNewUrls{"-", "http://127.0.0.1:9/1", "http://127.0.0.1:9/new-2",
                           "http://127.0.0.1:9/5", "http://127.0.0.1:9/4"};
// Indices 2 and 3. Read against the old catalogue they are 北京卫视 and 东方卫视, against the new one 北京卫视
// and 浙江卫视, and so the right list changes after a good sync although the file does not.
const QByteArray kChosenBeijingDongfang("-1 \r\n 2 \r\n 3 \r\n");

struct Pick {
    QString name;
    // A name the catalogue no longer has leaves the player as it was, so such a pick expects the
    // address of the pick before it.
    QString url;  // what the player holds afterwards
};

struct SyncCase {
    const char* name;
    // Up serves the new catalogue at once. Down serves "not found" and the prompt is cancelled.
    // BackAtRetry fails the first load, brings the server back while the prompt is open and then
    // presses Retry.
    enum Network { Up, Down, BackAtRetry } network;
    QStringList left, right;  // the options window's lists after the sync
    QStringList windows;      // the modal windows the sync opened, in order
    // Picks in the main list once the options window is cancelled, in turn.
    std::vector<Pick> picks;
};

void PrintTo(const SyncCase& c, std::ostream* out) { *out << c.name; }

class SyncTest : public ::testing::TestWithParam<SyncCase> {};

// The subscribed set is 北京 and 东方; before the sync the user moved 湖南 to
// the right without saving. A good load refills both lists from the new
// catalogue (the unsaved move is gone); a failed one keeps them. Cancel then
// writes nothing and the main list keeps its entries, but a pick there takes
// its address from the catalogue the sync left.
TEST_P(SyncTest, RefillsAfterAGoodLoadAndLeavesTheMainListAlone) {
    // Runs one sync in an open options window with an unsaved move in it, then cancels. It follows
    // three things that must not get mixed up: the window's lists, the main list and the file, and
    // the catalogue arrays that a later pick reads.
    const SyncCase& c = GetParam();
    CatalogueStation station;
    station.writeTvDat(kChosenBeijingDongfang);
    station.serveCatalogue(kNames, kUrls);
    mainfrm main;
    main.InitList();
    const QStringList mainList{"北京卫视", "东方卫视"};
    ASSERT_EQ(comboEntries(*main.Combo1), mainList);

    Options window(main, &main);
    window.Form_Load();
    ASSERT_EQ(listEntries(*window.List1), kOffered);
    // Row 3 is 湖南卫视. It sorts after 东方卫视, so it ends up last on the right. Not being in tv.dat, it
    // shows whether the lists were refilled from the file or kept.
    selectRows(*window.List1, {3});
    window.cmdSelect_add->setEnabled(true);
    window.cmdSelect_add->click();
    ASSERT_EQ(listEntries(*window.List2), QStringList({"北京卫视", "东方卫视", "湖南卫视"}));

    if (c.network == SyncCase::Up)
        station.serveCatalogue(kNewNames, kNewUrls);
    else
        station.serveNotFound();
    ModalAnswerer answerer;
    std::optional<SeenBox> prompt;
    // The prompt's properties are copied into these locals while it is open and checked after the
    // sync. The starting values differ from the expected ones, so a property that was never read
    // cannot pass.
    bool promptOnTop = false;
    Qt::WindowModality promptModality = Qt::NonModal;
    QMessageBox::StandardButton promptDefault = QMessageBox::NoButton;
    if (c.network != SyncCase::Up) {
        answerer.expect(kRetryTitle, [&](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            prompt = SeenBox{box->windowTitle(), box->text(), box->icon()};
            promptOnTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            promptModality = box->windowModality();
            promptDefault = box->standardButton(box->defaultButton());
            // The server has to be back before Retry is pressed, because the press leads straight
            // to the next load.
            if (c.network == SyncCase::BackAtRetry) station.serveCatalogue(kNewNames, kNewUrls);
            clickLater(box->button(c.network == SyncCase::BackAtRetry ? QMessageBox::Retry
                                                                      : QMessageBox::Cancel));
        });
    }
    window.Command3->click();
    waitForAnswers(answerer);

    QStringList opened = answerer.seenTitles();
    // The options window is modal as well and so is recorded along with the others. Taking it out
    // leaves the windows that the sync itself opened.
    opened.removeAll(kOptionsTitle);
    EXPECT_EQ(opened, c.windows);
    if (c.network != SyncCase::Up) {
        ASSERT_TRUE(prompt);
        EXPECT_EQ(prompt->text, QStringLiteral("网络不稳定,请您稍后重试刷新。"));
        EXPECT_EQ(prompt->icon, QMessageBox::Question);
        EXPECT_EQ(promptDefault, QMessageBox::Retry);
        // System-modal: it blocks the whole program and stays above every window,
        // the options window (itself on top) included.
        EXPECT_EQ(promptModality, Qt::ApplicationModal);
        EXPECT_TRUE(promptOnTop);
    }
    // Stays set only when the user gives up. After a successful retry the flag is clear again,
    // although the first attempt failed.
    EXPECT_EQ(main.ReaddataErr, c.network == SyncCase::Down);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(listEntries(*window.List1), c.left);
    EXPECT_EQ(listEntries(*window.List2), c.right);
    EXPECT_EQ(comboEntries(*main.Combo1), mainList) << "the sync never touches the main list";

    window.Command1->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(station.tvDatBytes(), kChosenBeijingDongfang) << "Cancel writes nothing";
    EXPECT_EQ(comboEntries(*main.Combo1), mainList);

    MediaPlayer* player = pagePlayer(*main.WebBrowser);
    ASSERT_NE(player, nullptr);
    // The picks run in turn on the same player and depend on each other. In GoodLoad, 东方卫视 is
    // still in the main list but not in the catalogue, so picking it leaves new-2 from the pick of
    // 北京卫视.
    for (const Pick& pick : c.picks) {
        // setCurrentIndex does not emit activated as a user's choice does, so the handler is
        // called directly afterwards.
        main.Combo1->setCurrentIndex(main.Combo1->findText(pick.name));
        main.Combo1_Click();
        EXPECT_EQ(player->URL(), pick.url) << pick.name.toStdString();
    }
}

// Pinyin order of the new offer: 安徽 (an), 北京 (bei), 湖南 (hu), 浙江 (zhe).
INSTANTIATE_TEST_SUITE_P(
    Options, SyncTest,
    ::testing::Values(SyncCase{"GoodLoad",
                               SyncCase::Up,
                               {"安徽卫视", "北京卫视", "湖南卫视", "浙江卫视"},
                               {"北京卫视", "浙江卫视"},
                               {kLoadingTitle},
                               // The name the new catalogue no longer has plays nothing.
                               {{"北京卫视", "http://127.0.0.1:9/new-2"},
                                {"东方卫视", "http://127.0.0.1:9/new-2"}}},
                      SyncCase{"FailedLoadThenCancel",
                               SyncCase::Down,
                               {"安徽卫视", "北京卫视", "东方卫视"},
                               {"北京卫视", "东方卫视", "湖南卫视"},
                               {kLoadingTitle, kRetryTitle},
                               {{"北京卫视", "http://127.0.0.1:9/2"},
                                {"东方卫视", "http://127.0.0.1:9/3"}}},
                      SyncCase{"FailedLoadThenRetry",
                               SyncCase::BackAtRetry,
                               {"安徽卫视", "北京卫视", "湖南卫视", "浙江卫视"},
                               {"北京卫视", "浙江卫视"},
                               {kLoadingTitle, kRetryTitle, kLoadingTitle},
                               {{"北京卫视", "http://127.0.0.1:9/new-2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Save that fails -----------------------------------------------------------

struct SaveFailure {
    const char* name;
    // Picks both the obstacle set up below and the box expected from it: the title is "Error:"
    // with this number, so ENOENT on Linux gives "Error:2", and the text is the system's message
    // for it.
    int errorNumber;
};

class SaveFailureTest : public ::testing::TestWithParam<SaveFailure> {};

// Each way makes the write fail for real: root writes through read-only folders.
TEST_P(SaveFailureTest, ReportsKeepsTheWindowAndTheOldFile) {
    // Sets up one obstacle, presses Save, removes what would disturb the checks, and looks for
    // three things: the box, an unchanged window, and whatever stood at the file's path still
    // there. A second Save then has to succeed.
    const SaveFailure& c = GetParam();
    CatalogueStation station;
    const QByteArray oldFile("-1 \r\n 1 \r\n");
    station.writeTvDat(oldFile);
    mainfrm main;
    assumeLoaded();
    Options window(main, &main);
    window.Form_Load();
    // Makes the content to be saved differ from the old file: a Save that got through would write
    // 0 over the -1 and 1, so finding the old bytes later proves that nothing was replaced.
    window.cmdSelect_addall->click();
    const QStringList left = listEntries(*window.List1);
    const QStringList right = listEntries(*window.List2);

    // Kept because the missing-folder case points DataDir elsewhere. The station's file stays in
    // the original folder, where the checks look for it.
    const QString programDir = Module1::DataDir;
    rlimit sizeLimit{};
    getrlimit(RLIMIT_FSIZE, &sizeLimit);
    const rlim_t fullSize = sizeLimit.rlim_cur;
    if (c.errorNumber == ENOENT) Module1::DataDir = programDir + "no such folder/";
    if (c.errorNumber == EFBIG) {
        // A write beyond the size limit raises this signal, which by default ends the process.
        // Ignored, the write returns EFBIG and the program can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered, so it can be raised again without privileges. At 0, not
        // one byte can be added to a regular file, while creating an empty one still works.
        sizeLimit.rlim_cur = 0;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &sizeLimit), 0);
    }
    if (c.errorNumber == EISDIR) {
        QFile::remove(station.tvDatPath());
        // mkpath makes a folder at the path of tv.dat with another inside it. A folder that is not
        // empty cannot be replaced by a plain rename, and "kept" shows afterwards whether anything
        // cleared it.
        ASSERT_TRUE(QDir().mkpath(station.tvDatPath() + "/kept"));
    }
    const QString fifo = programDir + "fifo";
    if (c.errorNumber == EPERM) {
        QFile::remove(station.tvDatPath());
        // The FIFO has no reader, so a plain blocking open for writing would wait for good. tv.dat
        // is a link to it, and Save has to refuse with EPERM without waiting and without putting a
        // regular file in its place.
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        ASSERT_TRUE(QFile::link(fifo, station.tvDatPath()));
    }

    ModalAnswerer answerer;
    std::optional<SeenBox> box;
    answerer.expect(QStringLiteral("Error:%1").arg(c.errorNumber), noteAndClose(box));
    // Does not return until the box has been answered, which is why the answer is registered
    // before it and no wait follows.
    window.Command2->click();
    // The limit applies to the whole process, so it is lifted before any assertion can leave the
    // test. Otherwise later tests and any report file would fail to write as well.
    sizeLimit.rlim_cur = fullSize;
    setrlimit(RLIMIT_FSIZE, &sizeLimit);
    Module1::DataDir = programDir;

    ASSERT_TRUE(box) << answerer.seenTitles().join(',').toStdString();
    EXPECT_EQ(box->icon, QMessageBox::Critical);
    EXPECT_EQ(box->text, QString::fromLocal8Bit(std::strerror(c.errorNumber)));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(listEntries(*window.List1), left);
    EXPECT_EQ(listEntries(*window.List2), right);
    if (c.errorNumber == EISDIR) {
        EXPECT_TRUE(QFileInfo(station.tvDatPath() + "/kept").isDir());
    } else if (c.errorNumber == EPERM) {
        // stat follows the link, so a FIFO here means both that the link still leads to it and
        // that it was not replaced. A regular file saved over the link would fail the type check.
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(station.tvDatPath()).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO is still a FIFO";
    } else {
        EXPECT_EQ(station.tvDatBytes(), oldFile);
    }
    // Looked for in the original folder in all four cases, hidden files included. EFBIG matters
    // most here: a temporary file can be created under the limit although nothing can be written
    // to it.
    EXPECT_EQ(QDir(programDir).entryList({"*.saving-*"}, QDir::AllEntries | QDir::Hidden),
              QStringList{})
        << "no temporary file is left behind";

    // The window still works: a second Save with the folder back succeeds.
    if (c.errorNumber == EISDIR) QDir(station.tvDatPath()).removeRecursively();
    // Removes the link and not the FIFO it points to, which frees the path of tv.dat for a regular
    // file.
    if (c.errorNumber == EPERM) QFile::remove(station.tvDatPath());
    window.Command2->click();
    EXPECT_FALSE(window.isVisible());
    // The second Save writes what the failed one was asked to write: the window still had every
    // channel on the right, so the choice did not have to be made again.
    EXPECT_EQ(station.tvDatBytes(), QByteArray(" 0 \r\n"));
}

INSTANTIATE_TEST_SUITE_P(Options, SaveFailureTest,
                         ::testing::Values(SaveFailure{"MissingProgramFolder", ENOENT},
                                           SaveFailure{"FileSizeLimit", EFBIG},
                                           SaveFailure{"FolderInTheFilesPlace", EISDIR},
                                           SaveFailure{"LinkToAFifo", EPERM}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Names found again by GetIndexFromArray -----------------------------------

struct NameLookupCase {
    const char* name;
    QStringList names;
    QByteArray fileBefore;
    // -1 stands for a name that is not found. Names are compared exactly, so "湖南卫视 " with a space
    // at the end is not 湖南卫视.
    std::vector<std::pair<QString, int>> lookups;  // name, the index it gives
    QByteArray fileAfter;                          // after Save
};

class NameLookupTest : public ::testing::TestWithParam<NameLookupCase> {};

// Of two channels with the same name the lower index is the one found, both
// when asked directly and when Save writes the right-hand list, whatever
// index the file named before.
TEST_P(NameLookupTest, FirstEqualNameWinsInLookupsAndInSave) {
    // Saves without moving anything, so any difference between the two files comes from turning
    // indices into names on opening and names back into indices on Save.
    const NameLookupCase& c = GetParam();
    CatalogueStation station;
    station.writeTvDat(c.fileBefore);
    Module1::ChannelNames.assign(c.names);
    // One placeholder address for each name keeps the two arrays the same length; the addresses
    // themselves play no part here.
    Module1::ChannelUrls.assign(QStringList(c.names.size(), QStringLiteral("-")));
    mainfrm main;
    Options window(main, &main);
    window.Form_Load();
    for (const auto& [name, index] : c.lookups)
        EXPECT_EQ(window.GetIndexFromArray(name), index) << name.toStdString();
    window.Command2->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(station.tvDatBytes(), c.fileAfter);
}

// In the first case indices 3 and 5 are shown as 湖南卫视 and 北京卫视. Save writes them in pinyin order
// with the first index of each name, so the file ends up with 2 and then 1. In the second, index 1
// has the same name as element 0 and is saved as 0; the leading -1 keeps that apart from the lone
// 0 that means everything.
INSTANTIATE_TEST_SUITE_P(Options, NameLookupTest,
                         ::testing::Values(NameLookupCase{"RepeatedChannelSavesItsFirstIndex",
                                                          {"标题", "湖南卫视", "北京卫视",
                                                           "湖南卫视", "安徽卫视", "北京卫视"},
                                                          "-1 \r\n 3 \r\n 5 \r\n",
                                                          {{"湖南卫视", 1},
                                                           {"北京卫视", 2},
                                                           {"安徽卫视", 4},
                                                           {"标题", 0},
                                                           {"湖南卫视 ", -1},
                                                           {"浙江卫视", -1}},
                                                          "-1 \r\n 2 \r\n 1 \r\n"},
                                           NameLookupCase{
                                               "NameOfElementZeroSavesIndexZero",
                                               {"湖南卫视", "湖南卫视", "北京卫视", "东方卫视"},
                                               "-1 \r\n 1 \r\n",
                                               {{"湖南卫视", 0}, {"北京卫视", 2}, {"东方卫视", 3}},
                                               "-1 \r\n 0 \r\n"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- First-run window ----------------------------------------------------------

struct FirstRunCase {
    const char* name;
    // Default takes the default button. The two SetUp choices open the options window and then
    // press Cancel or Save there. The last two close the window without choosing anything.
    enum Choice { Default, SetUpThenCancel, SetUpThenSave, EscapeKey, CloseRequest } choice;
    bool networkDown;                // the catalogue is not there: Cancel at the retry prompt
    std::optional<QByteArray> file;  // tv.dat afterwards; nullopt: none
    QStringList mainList;
};

class FirstRunTest : public ::testing::TestWithParam<FirstRunCase> {};

// showModal runs the whole first start, nested windows included, before it returns, so all answers
// are laid out in advance and all checks come after. What each window showed is copied out while
// it is open.
TEST_P(FirstRunTest, ChoiceWritesAndLoadsAsItShould) {
    const FirstRunCase& c = GetParam();
    CatalogueStation station;
    if (c.networkDown)
        station.serveNotFound();
    else
        station.serveCatalogue(kNames, kUrls);
    mainfrm main;
    ModalAnswerer answerer;

    QString greeting;
    // Starts as true so that the later check for false also fails if the window never came and the
    // flag was never read.
    bool closeButton = true;
    answerer.expect(kFirstRunTitle, [&](QWidget* window) {
        auto* firstRun = qobject_cast<Firsrfrm*>(window);
        ASSERT_NE(firstRun, nullptr);
        greeting = firstRun->Label1->text();
        closeButton = firstRun->windowFlags() & Qt::WindowCloseButtonHint;
        switch (c.choice) {
            case FirstRunCase::Default:
                clickLater(firstRun->Command2);
                break;
            case FirstRunCase::SetUpThenCancel:
            case FirstRunCase::SetUpThenSave:
                clickLater(firstRun->Command1);
                break;
            case FirstRunCase::EscapeKey:
                // Sent directly, unlike the other choices: Esc starts no load and opens no further
                // window, so nothing else runs inside the answerer.
                QTest::keyClick(firstRun, Qt::Key_Escape);
                break;
            case FirstRunCase::CloseRequest:
                // Asks the window to close as a window manager would, without going through either
                // button.
                QMetaObject::invokeMethod(firstRun, &QWidget::close, Qt::QueuedConnection);
                break;
        }
    });
    // Registered after the first-run window because the prompt comes later, during the load that
    // follows the choice.
    if (c.networkDown)
        answerer.expect(kRetryTitle, ModalAnswerer::clickStandardButton(QMessageBox::Cancel));
    QStringList optionsLeft, optionsRight;
    if (c.choice == FirstRunCase::SetUpThenCancel || c.choice == FirstRunCase::SetUpThenSave) {
        // The lists are read before the button is pressed, to catch what the window shows by
        // itself on a first run.
        answerer.expect(kOptionsTitle, [&](QWidget* window) {
            auto* options = qobject_cast<Options*>(window);
            ASSERT_NE(options, nullptr);
            EXPECT_EQ(options->parentWidget(), nullptr) << "opened with no owner";
            optionsLeft = listEntries(*options->List1);
            optionsRight = listEntries(*options->List2);
            clickLater(c.choice == FirstRunCase::SetUpThenSave ? options->Command2
                                                               : options->Command1);
        });
    }

    Firsrfrm::showModal(main);

    EXPECT_EQ(answerer.pending(), 0) << answerer.seenTitles().join(',').toStdString();
    EXPECT_EQ(
        greeting,
        QStringLiteral(
            "您好，尊敬的用户：\r\n\r\n"
            "　　这是你第一次运行该软件，请选择是否订阅自己喜爱的电视节目。\r\n"
            "　　默认值是从数据库下载所有节目列表。你也可以选择只显示在主窗体的节目列表。\r\n"
            "　　当然，以后您也可以通过软件的选项窗口选择是全部订阅还是只订阅自己喜欢的节目。"));
    EXPECT_FALSE(closeButton);
    // Compares optionals, so a file that does not exist and a file that is empty count as
    // different results.
    EXPECT_EQ(station.tvDatBytes(), c.file);
    EXPECT_EQ(comboEntries(*main.Combo1), c.mainList);
    const bool closedWithoutChoice =
        c.choice == FirstRunCase::EscapeKey || c.choice == FirstRunCase::CloseRequest;
    EXPECT_EQ(answerer.seenTitles().contains(kLoadingTitle), !closedWithoutChoice)
        << "the catalogue is loaded after a choice only";
    // Without a choice no load took place, so the flag says nothing about the network and is not
    // checked.
    if (!closedWithoutChoice) {
        EXPECT_EQ(main.ReaddataErr, c.networkDown);
    }
    // tv.dat does not exist yet when the options window opens, and that counts as everything
    // subscribed. Saving at once therefore writes 0.
    if (c.choice == FirstRunCase::SetUpThenCancel || c.choice == FirstRunCase::SetUpThenSave) {
        EXPECT_EQ(optionsLeft, kOffered);
        EXPECT_EQ(optionsRight, kOffered);
    }
}

// With the network down the default choice is still written, and only the main list stays empty.
// After SetUpThenCancel there is no file, yet the main list is full, as a missing file does not
// hide any channel.
INSTANTIATE_TEST_SUITE_P(
    FirstRun, FirstRunTest,
    ::testing::Values(
        FirstRunCase{"Default", FirstRunCase::Default, false, QByteArray(" 0 \r\n"), kEveryChannel},
        FirstRunCase{
            "DefaultWithTheNetworkDown", FirstRunCase::Default, true, QByteArray(" 0 \r\n"), {}},
        FirstRunCase{"SetUpThenCancel", FirstRunCase::SetUpThenCancel, false, std::nullopt,
                     kEveryChannel},
        FirstRunCase{"SetUpThenSaveAtOnce", FirstRunCase::SetUpThenSave, false,
                     QByteArray(" 0 \r\n"), kEveryChannel},
        FirstRunCase{"EscapeKey", FirstRunCase::EscapeKey, false, std::nullopt, {}},
        FirstRunCase{"CloseRequest", FirstRunCase::CloseRequest, false, std::nullopt, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The captions are set in the constructor, so the window is neither shown nor run and no answerer
// is needed.
TEST(FirstRun, WindowHasItsExactCaptions) {
    CatalogueStation station;
    mainfrm main;
    Firsrfrm window(main);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("你好，请进行选择"));
    EXPECT_EQ(window.Command1->text(), QStringLiteral("现在设置节目"));
    EXPECT_EQ(window.Command2->text(), QStringLiteral("采用默认"));
}

// The default choice where no file can be written is reported in the box
// Save uses; whatever stands in the file's place stays as it was, and the
// run goes on as after any default choice: the catalogue loads and the main
// list shows every channel.
struct FirstRunFailure {
    const char* name;
    enum Place { MissingFolder, LinkToAFifo, LinkToACharacterDevice, Folder } place;
    // EPERM for both links: the write is refused because the target is no regular file. The other
    // two numbers come from the path itself, a folder that is missing and a folder where the file
    // should be.
    int errorNumber;
};

class FirstRunFailureTest : public ::testing::TestWithParam<FirstRunFailure> {};

// Puts the obstacle in place before the first-run window opens, takes the default, and expects the
// error box between the choice and the load. The node is compared before and after to show that it
// was not touched.
TEST_P(FirstRunFailureTest, DefaultThatCannotWriteIsReported) {
    const FirstRunFailure& c = GetParam();
    CatalogueStation station;
    station.serveCatalogue(kNames, kUrls);
    mainfrm main;
    const QString dataDir = Module1::DataDir;
    const QString node = dataDir + "node";
    // Held in a variable of its own because the system calls below use the pointer from
    // constData(), which is valid only while the array exists.
    const QByteArray nativeNode = QFile::encodeName(node);
    switch (c.place) {
        case FirstRunFailure::MissingFolder:
            Module1::DataDir = dataDir + "no such folder/";
            break;
        case FirstRunFailure::LinkToAFifo:
            ASSERT_EQ(::mkfifo(nativeNode.constData(), 0600), 0);
            ASSERT_TRUE(QFile::link(node, station.tvDatPath()));
            break;
        case FirstRunFailure::LinkToACharacterDevice:
            // The numbers of /dev/null: harmless even if something wrote to it.
            if (::mknod(nativeNode.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
            // As with the FIFO, tv.dat is only a link and the node has its own path, so the node
            // can be examined apart from whatever happens to the link.
            ASSERT_TRUE(QFile::link(node, station.tvDatPath()));
            break;
        case FirstRunFailure::Folder:
            ASSERT_TRUE(QDir().mkpath(station.tvDatPath() + "/kept"));
            break;
    }
    // Zeroed first because two of the cases make no node and lstat then fills in nothing. The
    // values are used only in the cases that have one.
    struct stat before {};
    ::lstat(nativeNode.constData(), &before);

    ModalAnswerer answerer;
    answerer.expect(kFirstRunTitle,
                    [](QWidget* window) { clickLater(qobject_cast<Firsrfrm*>(window)->Command2); });
    std::optional<SeenBox> box;
    answerer.expect(QStringLiteral("Error:%1").arg(c.errorNumber), noteAndClose(box));
    Firsrfrm::showModal(main);
    // Put back before the assertions, because the station's path and the search for leftovers
    // refer to the original folder and an assertion may end the test early.
    Module1::DataDir = dataDir;

    ASSERT_TRUE(box) << answerer.seenTitles().join(',').toStdString();
    EXPECT_EQ(box->icon, QMessageBox::Critical);
    EXPECT_EQ(box->text, QString::fromLocal8Bit(std::strerror(c.errorNumber)));
    // Index 0 is the first-run window and 1 the error box, so 2 means that the load began only
    // after the error had been answered.
    EXPECT_EQ(answerer.seenTitles().indexOf(kLoadingTitle), 2) << "after the box, the load";
    EXPECT_EQ(comboEntries(*main.Combo1), kEveryChannel);
    if (c.place == FirstRunFailure::LinkToAFifo ||
        c.place == FirstRunFailure::LinkToACharacterDevice) {
        struct stat after {};
        ASSERT_EQ(::lstat(nativeNode.constData(), &after), 0);
        // The same inode number means the same file object and not a new one under the old name.
        // The mode compared next includes the type bits, so it covers both type and permissions.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode) << "still the FIFO or the device";
    }
    if (c.place == FirstRunFailure::Folder) {
        EXPECT_TRUE(QFileInfo(station.tvDatPath() + "/kept").isDir());
    }
    EXPECT_EQ(QDir(dataDir).entryList({"*.saving-*"}, QDir::AllEntries | QDir::Hidden),
              QStringList{});
}

INSTANTIATE_TEST_SUITE_P(
    FirstRun, FirstRunFailureTest,
    ::testing::Values(FirstRunFailure{"MissingFolder", FirstRunFailure::MissingFolder, ENOENT},
                      FirstRunFailure{"LinkToAFifo", FirstRunFailure::LinkToAFifo, EPERM},
                      FirstRunFailure{"LinkToACharacterDevice",
                                      FirstRunFailure::LinkToACharacterDevice, EPERM},
                      FirstRunFailure{"FolderInTheFilesPlace", FirstRunFailure::Folder, EISDIR}),
    [](const auto& info) { return std::string(info.param.name); });

// A name of megabytes with line breaks stays inside its row in both lists:
// the rows around it look as they do beside a short name.
TEST(OptionsLists, LongNamesStayInsideTheirRows) {
    // The leading B sorts the name between A频道 and C频道, so it stays in the middle row. Each pass
    // adds 8 characters, one of them a line break, so the loop ends after 655360 passes with as
    // many line breaks in the name.
    QString longName = "B";
    while (longName.size() < 5 * 1024 * 1024) longName += QStringLiteral("很长的频道名称\n");
    // Opens a fresh options window with the given middle name and cuts each list into pictures of
    // its three rows. Everything inside is local, so the two runs share nothing but the channel
    // arrays, which are assigned anew.
    auto rows = [](const QString& middle) {
        CatalogueStation station;
        Module1::ChannelNames.assign({"标题", "A频道", middle, "C频道"});
        Module1::ChannelUrls.assign({"-", "-", "-", "-"});
        mainfrm main;
        Options window(main, &main);
        window.Form_Load();
        // With no tv.dat the right list holds all three channels like the left one, so both lists
        // can be cut up in the same way. It is an EXPECT because gtest's ASSERT macros cannot be
        // used in a function that returns a value.
        EXPECT_EQ(listEntries(*window.List2), QStringList({"A频道", middle, "C频道"}));
        std::vector<QImage> shown;
        for (UniformListView* list : {window.List1, window.List2}) {
            // The height of row 0 serves for all three rows. If the long name made its own row
            // taller, the cuts below it would shift and the third picture would no longer match.
            const int h = list->sizeHintForRow(0);
            // grab() renders the viewport into a picture directly, so the result does not depend
            // on other windows lying over it.
            const QImage image = list->viewport()->grab().toImage();
            for (int row = 0; row < 3; ++row)
                shown.push_back(image.copy(0, row * h, image.width(), h));
        }
        return shown;
    };
    const std::vector<QImage> plain = rows("B");
    const std::vector<QImage> tall = rows(longName);
    // Must hold before the loop, which uses one index for both vectors.
    ASSERT_EQ(tall.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        // Each list gives three pictures, the left one 0 to 2 and the right one 3 to 5, so the
        // middle rows are 1 and 4. These must differ, or the long name was not drawn at all; the
        // other four must match pixel for pixel.
        if (i % 3 == 1)
            EXPECT_NE(tall[i], plain[i]) << "the long name is drawn in its own row " << i;
        else
            EXPECT_EQ(tall[i], plain[i]) << "row " << i << " is untouched";
    }
}

}  // namespace
