#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "platform/browser/script_host.h"
#include "startup/qt_translations.h"

int main(int argc, char** argv) {
    script_host::runIfRequested(argc, argv);
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    // As the program starts: Qt's own buttons in Chinese.
    installQtChineseTranslations();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
