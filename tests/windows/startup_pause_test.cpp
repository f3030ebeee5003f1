#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include "player/mainfrm.h"
#include "startup/module1.h"
#include "startup/rules/settings.h"
#include "startup/rules/startup_rules.h"
#include "window_test_support.h"

namespace {

bool anyWindowVisible() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible()) return true;
    }
    return false;
}

// A tv.dat beside the program for the length of a test (start-up looks there).
class TvDatBesideTheProgram {
public:
    TvDatBesideTheProgram()
        : path_(subscriptionFilePath(appDirFrom(QCoreApplication::applicationDirPath()))) {
        existed_ = QFile::exists(path_);
        if (existed_) return;
        QFile file(path_);
        if (file.open(QIODevice::WriteOnly)) file.write(" 0 \r\n");
    }
    ~TvDatBesideTheProgram() {
        if (!existed_) QFile::remove(path_);
    }

private:
    QString path_;
    bool existed_ = false;
};

// Start-up's one-second head start for the catalogue page shows nothing, but
// the process keeps serving its timers and the network meanwhile, so the
// catalogue's download is under way before the loading window opens.
TEST(StartupPause, ServesTheNetworkAndTimersWhileShowingNothing) {
    CatalogueStation station;
    station.serveCatalogue({"电视台", "东方卫视"}, {"-", "http://127.0.0.1:1/a"});
    TvDatBesideTheProgram tvDat;
    // Samples taken while nothing is shown yet, that is during the pause.
    int ticksBeforeAnyWindow = 0;
    int requestsBeforeAnyWindow = 0;
    QTimer sampler;
    sampler.setInterval(50);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (anyWindowVisible()) return sampler.stop();
        ++ticksBeforeAnyWindow;
        requestsBeforeAnyWindow =
            station.server().requestCount(QString::fromLatin1(Settings::kCataloguePath));
    });
    sampler.start();
    // Start-up takes the folders from where this program lies; the station's are put back after.
    const QString stationAppDir = Module1::AppDir, stationDataDir = Module1::DataDir;
    const bool started = Module1::Main();
    Module1::AppDir = stationAppDir;
    Module1::DataDir = stationDataDir;
    ASSERT_TRUE(started);
    EXPECT_GT(ticksBeforeAnyWindow, 0) << "no timer ran before the first window was shown";
    EXPECT_GE(requestsBeforeAnyWindow, 1) << "the catalogue was not requested during the pause";
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<mainfrm*>(widget)) {
            EXPECT_TRUE(main->isVisible());
            main->close();
        }
    }
}

}  // namespace
