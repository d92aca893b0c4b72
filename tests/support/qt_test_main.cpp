// The one main of the Qt tests. Widgets need an application; listing the
// tests needs none, so that test discovery runs without a display.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "base/background_work.h"

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    std::optional<QApplication> application;
    if (!GTEST_FLAG_GET(list_tests)) application.emplace(argc, argv);
    const int status = RUN_ALL_TESTS();
    // A job a test gave up may still be finishing; one still running after
    // that must not meet the libraries' teardown, so the process ends as the
    // program does then.
    const QDeadlineTimer deadline(10000);
    while (tarvik::RunningBackgroundJobs() > 0 && !deadline.hasExpired()) QThread::msleep(5);
    if (tarvik::RunningBackgroundJobs() > 0) {
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}
