#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

#include "platform/browser/script_host.h"

int main(int argc, char** argv) {
    script_host::runIfRequested(argc, argv);
    // The tests talk only to 127.0.0.1; a proxy named by the environment must not see them.
    qputenv("no_proxy", "127.0.0.1,localhost");
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // libmpv refuses any other numeric locale
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
