/*
 * Checks how BrowserControl turns written markup into a document, with the player page as the main
 * example. Navigating to about:blank gives an empty document, Write adds text to it, and All finds
 * an element by its id once the markup is complete. The expected texts and parameters are shared
 * constants, but every test makes its own control, so no page state passes between tests.
 */
#include <gtest/gtest.h>

#include <QPointer>

#include "fixtures/exact_pages.h"
#include "fixtures/player_page_params.h"
#include "platform/browser/browser_control.h"
#include "platform/media/player/media_player.h"
#include "player/player_page.h"

namespace {

// The page exactly as the program must write it: body start, the player object, body end.
const QStringList playerTexts = exactPlayerPage();
// Constants in one file are set up in the order written, so playerTexts must stay above these.
// value() gives an empty string for a missing piece instead of asserting before the tests start.
const QString playerBodyStart = playerTexts.value(0);
const QString playerObject = playerTexts.value(1);

const PageElement::Params playerParams = playerPageParams();

TEST(BrowserPage, HasNoDocumentBeforeTheFirstNavigation) {
    BrowserControl control;
    EXPECT_EQ(control.Document(), nullptr);
    EXPECT_FALSE(control.Refresh());
}

TEST(BrowserPage, KnowsOnlyTheBlankPage) {
    for (const QString& address :
         QStringList{"http://127.0.0.1/", "about:home", "file:///etc/passwd", "", "javascript:1"}) {
        // A fresh control for each address, so a null document shows that this very address made
        // none.
        BrowserControl control;
        EXPECT_FALSE(control.Navigate(address)) << address.toStdString();
        EXPECT_EQ(control.Document(), nullptr) << address.toStdString();
    }
    BrowserControl control;
    ASSERT_TRUE(control.Navigate("about:blank"));
    BrowserDocument* blank = control.Document();
    ASSERT_NE(blank, nullptr);
    EXPECT_TRUE(blank->text().isEmpty());
    EXPECT_FALSE(control.Navigate("http://127.0.0.1/"));
    EXPECT_EQ(control.Document(), blank);  // a refused address leaves the page alone
}

TEST(BrowserPage, PlayerPageCreatesThePlayerWithEveryParameterInOrder) {
    EXPECT_EQ(playerPageTexts(), playerTexts) << "written in its three pieces, in order";
    BrowserControl control;
    ASSERT_TRUE(writePlayerPage(control));
    EXPECT_TRUE(control.Silent());
    // Joined with nothing between: the document must hold the three pieces unaltered.
    EXPECT_EQ(control.Document()->text(), playerTexts.join(QString()));
    PageElement* player = control.Document()->All("player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->id(), "player");
    EXPECT_EQ(player->classId(), "CLSID:6BF52A52-394A-11d3-B153-00C04F79FAA6");
    EXPECT_EQ(player->width(), 420);
    EXPECT_EQ(player->height(), 420);
    EXPECT_EQ(player->params(), playerParams);
    ASSERT_NE(player->player(), nullptr);
    EXPECT_EQ(player->player()->parentWidget(), &control);
    EXPECT_EQ(player->player()->geometry(), QRect(0, 0, 420, 420));
    // The control is never shown here, so isVisible() would be false even for a good player;
    // isHidden() tells only whether the player itself was hidden.
    EXPECT_FALSE(player->player()->isHidden());
    EXPECT_EQ(control.Document()->All("nothing"), nullptr);
    EXPECT_FALSE(control.Document()->isLoading());  // no script on this page
}

TEST(BrowserPage, ElementAppearsOnlyWhenItsMarkupIsComplete) {
    BrowserControl control;
    ASSERT_TRUE(control.Navigate("about:blank"));
    // Five characters in, the cut splits the tag name: the first write ends in "<PARA" and the
    // next begins with "M NAME='mute'", so the parser must carry the unfinished tag over.
    const qsizetype cut = playerObject.indexOf("<PARAM NAME='mute'") + 5;
    control.Document()->Write(playerBodyStart);
    control.Document()->Write(playerObject.left(cut));
    EXPECT_EQ(control.Document()->All("player"), nullptr);
    control.Document()->Write(playerObject.mid(cut));
    PageElement* player = control.Document()->All("player");
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->params(), playerParams);
    control.Document()->Write(playerTexts.value(2));
    EXPECT_EQ(control.Document()->All("player"), player);  // created once, kept
}

TEST(BrowserPage, ClassIdIsMatchedWithoutCaseAndOtherObjectsGetNoPlayer) {
    struct Case {
        QString classId;
        bool isPlayer;
    };
    for (const Case& c : {Case{"clsid:6bf52a52-394a-11D3-b153-00c04f79faa6", true},
                          Case{"CLSID:00000000-0000-0000-0000-000000000000", false}}) {
        BrowserControl control;
        ASSERT_TRUE(control.Navigate("about:blank"));
        // Double, single and no quotes are mixed on purpose, with lower-case param names; all must
        // parse alike.
        control.Document()->Write("<OBJECT id=\"x\" width='10' height=20 classid=" + c.classId +
                                  "><param name=a value=b></object>");
        PageElement* element = control.Document()->All("x");
        ASSERT_NE(element, nullptr) << c.classId.toStdString();
        EXPECT_EQ(element->width(), 10);
        EXPECT_EQ(element->height(), 20);
        EXPECT_EQ(element->params(), PageElement::Params({{"a", "b"}}));
        EXPECT_EQ(element->player() != nullptr, c.isPlayer) << c.classId.toStdString();
    }
}

TEST(BrowserPage, NavigatingAgainDestroysThePageAndItsPlayer) {
    BrowserControl control;
    ASSERT_TRUE(writePlayerPage(control));
    // A QPointer turns null when its object is destroyed, where a raw pointer would dangle.
    QPointer<MediaPlayer> player = control.Document()->All("player")->player();
    ASSERT_TRUE(control.Navigate("about:blank"));
    // The test runs no event loop after Navigate, so a deletion merely queued would fail here.
    EXPECT_TRUE(player.isNull());
    EXPECT_EQ(control.Document()->All("player"), nullptr);
    EXPECT_TRUE(control.Document()->text().isEmpty());
}

}  // namespace
