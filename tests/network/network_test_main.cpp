#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdio>

#include "fixtures/shaped_link.h"
#include "player_test_support.h"

int main(int argc, char** argv) {
    // Before anything starts a thread: a thread keeps the namespace it was started in.
    if (!enterOwnNetwork())
        std::fprintf(stderr, "test_network: %s\n", qPrintable(ownNetworkMissing()));
    QApplication app(argc, argv);
    // libmpv refuses a non-C numeric locale; the tests run under zh_CN.UTF-8.
    std::setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    stopStation();
    return result;
}
