#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    QApplication app(argc, argv);
    // libmpv refuses a non-C numeric locale; the tests run under zh_CN.UTF-8.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
