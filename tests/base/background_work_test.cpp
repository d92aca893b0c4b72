// The one helper for work off the window's thread: posts run on the owner's
// thread while the job is current, never after the owner is gone, and every
// job is counted until it ends, given up or not.

#include "base/background_work.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <vector>

namespace tarvik {
namespace {

// A job that waits until it is let go, then posts its number.
struct Gate {
    std::atomic<bool> open{false};
    void wait(const BackgroundWork::Job& job) const {
        while (!open.load() && !job.cancelled()) QThread::msleep(1);
    }
};

bool Eventually(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

TEST(BackgroundWork, PostsRunOnTheOwnersThreadInOrder) {
    QObject owner;
    BackgroundWork work(&owner);
    std::vector<int> seen;
    bool onOwnersThread = true;
    work.start([&](const BackgroundWork::Job& job) {
        for (int i = 0; i < 100; ++i) {
            job.post([&, i] {
                onOwnersThread = onOwnersThread && QThread::currentThread() == owner.thread();
                seen.push_back(i);
            });
        }
    });
    ASSERT_TRUE(Eventually([&] { return seen.size() == 100; }));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(onOwnersThread);
}

TEST(BackgroundWork, ANewerStartOrACancelMakesEarlierJobsStale) {
    QObject owner;
    BackgroundWork work(&owner);
    std::vector<int> seen;
    const auto gate = std::make_shared<Gate>();
    std::atomic<bool> firstSawCancel{false};
    work.start([&, gate](const BackgroundWork::Job& job) {
        gate->wait(job);
        firstSawCancel = job.cancelled();
        job.post([&] { seen.push_back(1); });
    });
    work.start([&](const BackgroundWork::Job& job) { job.post([&] { seen.push_back(2); }); });
    ASSERT_TRUE(Eventually([&] { return !seen.empty(); }));
    ASSERT_TRUE(Eventually([&] { return RunningBackgroundJobs() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(firstSawCancel);
    EXPECT_EQ(seen, std::vector<int>{2});

    // Cancel drops what the current job posts too.
    work.start([&](const BackgroundWork::Job& job) { job.post([&] { seen.push_back(3); }); });
    work.cancel();
    ASSERT_TRUE(Eventually([&] { return RunningBackgroundJobs() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(seen, std::vector<int>{2});
}

TEST(BackgroundWork, AJobOutlivesItsOwnerAndIsCountedUntilItEnds) {
    const auto gate = std::make_shared<Gate>();
    std::atomic<bool> ended{false};
    bool posted = false;
    {
        QObject owner;
        BackgroundWork work(&owner);
        work.start([gate, &ended, &posted](const BackgroundWork::Job& job) {
            // Given up with its owner: it still runs to its own end.
            while (!gate->open.load()) QThread::msleep(1);
            job.post([&posted] { posted = true; });
            ended = true;
        });
        EXPECT_EQ(RunningBackgroundJobs(), 1);
    }
    // The owner is gone and the job still runs: nothing waited for it.
    EXPECT_EQ(RunningBackgroundJobs(), 1);
    gate->open = true;
    ASSERT_TRUE(Eventually([&] { return ended.load() && RunningBackgroundJobs() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(posted);
}

}  // namespace
}  // namespace tarvik
