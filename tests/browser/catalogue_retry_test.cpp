// Retry after a failed catalogue load, in the windows, against a server of
// the test's own.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMessageBox>
#include <QTest>

#include "fixtures/modal_answerer.h"
#include "fixtures/qt_printers.h"
#include "platform/browser/browser_control.h"
#include "player/mainfrm.h"
#include "startup/rules/settings.h"
#include "windows/window_test_support.h"

namespace {

const QString kPath = QString::fromLatin1(Settings::kCataloguePath);

// The catalogue's script never ends: the loading window gives up while it
// runs, and the retry prompt comes. The maker mends the script meanwhile;
// Retry asks the server for it, and the list fills.
TEST(CatalogueRetry, AsksTheServerAfterAScriptThatNeverEnded) {
    CatalogueStation station;
    station.serveScript(
        "var myname = '标题,卡住台'; var myurl = '-,http://127.0.0.1:9/a'; for (;;) {}");
    station.writeTvDat(" 0 \r\n");
    mainfrm window;
    // The load the page started with ends first; the loading window's own
    // load then runs the script for longer than the window waits.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.WebData->Document()->isLoading(); }, 10000));
    BrowserControl::Limits limits = window.WebData->limits();
    limits.scriptTimeMs = 10000;
    window.WebData->setLimits(limits);

    ModalAnswerer answers;
    int requestsAtThePrompt = -1;
    answers.expect("网络故障", [&](QWidget* prompt) {
        requestsAtThePrompt = station.server().requestCount(kPath);
        station.serveCatalogue({"标题", "湖南卫视"}, {"-", "http://127.0.0.1:9/hunan"});
        ModalAnswerer::clickStandardButton(QMessageBox::Retry)(prompt);
    });
    // Should the prompt come again, the test ends instead of waiting.
    answers.expect("网络故障", ModalAnswerer::clickStandardButton(QMessageBox::Cancel));
    window.InitList();

    EXPECT_EQ(answers.pending(), 1) << "the prompt came back";
    EXPECT_FALSE(window.ReaddataErr);
    EXPECT_EQ(comboEntries(*window.Combo1), QStringList{"湖南卫视"});
    EXPECT_EQ(station.server().requestCount(kPath), requestsAtThePrompt + 1)
        << "Retry did not ask the server";
}

}  // namespace
