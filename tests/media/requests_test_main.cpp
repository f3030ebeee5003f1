#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "requests_log_tap.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // libmpv refuses a non-C numeric locale; the tests run under zh_CN.UTF-8.
    std::setlocale(LC_NUMERIC, "C");
    // FFmpeg's log goes to the first core made: this one.
    logTap();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
