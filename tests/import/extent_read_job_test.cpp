// Extent reads on a worker thread: the window keeps painting and the
// progress dialog takes Cancel even while GDAL opens the data, which it
// cannot cancel.

#include "import/commands/extent_read_job.h"

#include <gtest/gtest.h>

#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "analysis/failure.h"
#include "import/dialog/extent_progress.h"

namespace tarvik::import {
namespace {

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;
// The read hands back the extent with its coordinate system.
using Extent = catalog::DatasetExtent;
using Clock = std::chrono::steady_clock;

// Only a hang exceeds this.
constexpr auto kHang = 10s;
const Extent kExtent{{1.5, 2.5, 3.5, 4.5}, std::nullopt};

// Waits for `condition` until the deadline; whether it came true.
template <class Condition>
bool Eventually(Condition condition) {
    const auto deadline = Clock::now() + kHang;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Stands for GDAL opening a big file: no report, no way to cancel, until
// the test lets it go (at the latest when the gate goes). The worker shares
// the gate's state, so it may outlive the gate.
class OpenGate {
  public:
    ~OpenGate() { release(); }
    void release() {
        const std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->opened.notify_all();
    }
    ExtentReadJob::Read read() {
        return [state = state_](const catalog::Progress&) -> std::optional<Extent> {
            state->entered = true;
            std::unique_lock lock(state->mutex);
            state->opened.wait_for(lock, kHang, [&] { return state->open; });
            state->finished = true;
            return kExtent;
        };
    }
    bool entered() const { return state_->entered; }
    bool finished() const { return state_->finished; }

  private:
    struct State {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        std::atomic<bool> entered{false};
        std::atomic<bool> finished{false};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Stands for a scan: reports until told to stop.
std::optional<Extent> EndlessScan(const catalog::Progress& progress) {
    for (double share = 0;; share = share < 0.99 ? share + 0.01 : share) {
        if (!progress(share)) return std::nullopt;
        std::this_thread::sleep_for(2ms);
    }
}

TEST(ExtentReadJob, HandsBackTheExtentOrRethrowsTheReadsFailure) {
    ExtentReadJob found([](const catalog::Progress&) { return std::optional(kExtent); });
    ExtentReadJob failed([](const catalog::Progress&) -> std::optional<Extent> {
        throw Failure(failure_number::kCannotRead, u"Cannot read x: y"_s);
    });
    ASSERT_TRUE(Eventually([&] { return found.finished() && failed.finished(); }));
    EXPECT_EQ(found.outcome(), kExtent);
    try {
        failed.outcome();
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.description(), u"Cannot read x: y"_s);
    }
}

TEST(ExtentReadJob, CancelStopsAScanAtItsNextReport) {
    ExtentReadJob job(EndlessScan);
    ASSERT_TRUE(Eventually([&] { return job.fraction() > 0.05; }));
    job.cancel();
    ASSERT_TRUE(Eventually([&] { return job.finished(); }));
    EXPECT_EQ(job.outcome(), std::nullopt);
}

TEST(ExtentReadJob, GivingUpDuringTheOpenReturnsAtOnceAndTheWorkerFinishesAlone) {
    OpenGate gate;
    std::atomic<bool> givenUp{false};
    // Lets the open go when the job is not given up in time, so that a
    // destructor that waits for the worker fails the test instead of hanging it.
    std::thread watchdog([&] {
        Eventually([&] { return givenUp.load(); });
        gate.release();
    });
    {
        ExtentReadJob job(gate.read());
        ASSERT_TRUE(Eventually([&] { return gate.entered(); }));
    }
    givenUp = true;
    EXPECT_FALSE(gate.finished()) << "the job waited for the open to end";
    watchdog.join();
    EXPECT_TRUE(Eventually([&] { return gate.finished(); }));
}

class WaitForJobTest : public ::testing::Test {
  protected:
    WaitForJobTest() {
        owner.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }
    QWidget owner;
};

// Counts the owner's paints, asking for one every few milliseconds.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget& widget) : widget_(widget) {
        widget.installEventFilter(this);
        QObject::connect(&timer_, &QTimer::timeout, [this] { widget_.update(); });
        timer_.start(10);
    }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }

  private:
    QWidget& widget_;
    QTimer timer_;
};

TEST_F(WaitForJobTest, DuringAnOpenTheWindowPaintsTheDialogComesAndCancelEndsTheWait) {
    OpenGate gate;
    ExtentProgress progress(&owner, u"big.geojson"_s);
    PaintCounter painted(owner);
    std::optional<Clock::time_point> cancelledAt;
    int paintsBeforeTheDialog = -1;
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (!progress.dialog().isVisible() || cancelledAt) return;
        paintsBeforeTheDialog = painted.paints;
        cancelledAt = Clock::now();
        QTest::mouseClick(progress.dialog().findChild<QPushButton*>(), Qt::LeftButton);
    });
    cancel.start(10);
    // Ends the test rather than hanging it should Cancel not end the wait.
    QTimer::singleShot(kHang, &owner, [&] { gate.release(); });

    const auto started = Clock::now();
    std::optional<Extent> extent;
    {
        ExtentReadJob job(gate.read());
        extent = progress.waitFor(job);
    }
    const auto ended = Clock::now();

    EXPECT_EQ(extent, std::nullopt);
    EXPECT_FALSE(gate.finished()) << "the wait ended only with the open";
    ASSERT_TRUE(cancelledAt.has_value()) << "the dialog never came";
    const auto toDialog =
        std::chrono::duration_cast<std::chrono::milliseconds>(*cancelledAt - started);
    const auto toEnd = std::chrono::duration_cast<std::chrono::milliseconds>(ended - *cancelledAt);
    EXPECT_GE(toDialog.count(), ExtentProgress::kShowAfterMilliseconds - 50);
    EXPECT_LT(toEnd, kHang);
    EXPECT_GT(paintsBeforeTheDialog, 5) << "the window did not paint while the data opened";
    std::printf("dialog after %lld ms, Cancel ended the wait after %lld ms\n",
                static_cast<long long>(toDialog.count()), static_cast<long long>(toEnd.count()));
    gate.release();
}

TEST_F(WaitForJobTest, AQuickReadShowsNoDialogAndHandsBackItsExtent) {
    ExtentProgress progress(&owner, u"small.shp"_s);
    ExtentReadJob job([](const catalog::Progress& report) {
        report(0.5);
        return std::optional(kExtent);
    });
    EXPECT_EQ(progress.waitFor(job), kExtent);
    EXPECT_FALSE(progress.dialog().isVisible());
}

}  // namespace
}  // namespace tarvik::import
