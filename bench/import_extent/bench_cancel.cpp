// How long Cancel takes while GDAL opens a big file: shows the progress
// dialog over a window, clicks Cancel as soon as it is up and prints the
// times. Usage: bench_cancel <dataset> (QT_QPA_PLATFORM=offscreen works).

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>

#include "import/catalog/catalog.h"
#include "import/commands/extent_read_job.h"
#include "import/dialog/extent_progress.h"

// The click comes from a timer on this thread, so it can only happen while waitFor runs the event
// loop; the job's own end is timed separately afterwards.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_cancel <dataset>\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QWidget owner;
    owner.show();
    tarvik::import::ExtentProgress progress(&owner, path.section(u'/', -1));
    // The clock's epoch stands for "not clicked yet", both in the timer's guard and when the
    // result is printed.
    Clock::time_point clicked{};
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (!progress.dialog().isVisible() || clicked != Clock::time_point{}) return;
        // Set before the click, so that the time includes the click's own handling and a later
        // tick finds the guard closed.
        clicked = Clock::now();
        QTest::mouseClick(progress.dialog().findChild<QPushButton*>(), Qt::LeftButton);
    });
    cancel.start(5);
    const auto started = Clock::now();
    // The path is captured by value, so the job's function holds its own copy.
    tarvik::import::ExtentReadJob job([path](const tarvik::catalog::Progress& report) {
        return tarvik::catalog::ReadDatasetExtent(path, report);
    });
    const bool read = progress.waitFor(job).has_value();
    const auto ended = Clock::now();
    const auto ms = [](Clock::duration d) {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
    // A read that ends before a tick sees the dialog is never cancelled, so only its whole time
    // can be given.
    if (clicked == Clock::time_point{}) {
        std::printf("read %s in %lld ms before the dialog came\n", read ? "whole" : "nothing",
                    ms(ended - started));
    } else {
        std::printf("dialog after %lld ms; Cancel ended the wait after %lld ms\n",
                    ms(clicked - started), ms(ended - clicked));
    }
    const auto workerStarted = Clock::now();
    while (!job.finished()) QTest::qWait(10);
    // The wait above polls every 10 ms while still handling events, so this figure can be about
    // that much too long.
    std::printf("the worker, given up, finished %lld ms later\n", ms(Clock::now() - workerStarted));
    return 0;
}
