// The one main of the Qt tests. Widgets need an application; listing the
// tests needs none, so that test discovery runs without a display.

#include <gtest/gtest.h>

#include <QApplication>
#include <optional>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::optional<QApplication> application;
    if (!GTEST_FLAG_GET(list_tests)) application.emplace(argc, argv);
    return RUN_ALL_TESTS();
}
