// The chunk helper: every chunk runs once on at most the threads asked for,
// chunk 0 on the caller's, progress runs on the caller's thread alone, Cancel, a stop or a failure
// ends the read with no new chunk and no thread left running.

#include "base/parallel/chunked_read.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tarvik {
namespace {

using std::chrono::milliseconds;

// Sets the thread limit alone; the tests that need progress or a polling interval add them to the
// result.
ChunkOptions Threads(unsigned threads) {
    ChunkOptions options;
    options.threads = threads;
    return options;
}

struct Spread {
    const char* name;
    std::size_t chunks;
    unsigned threads;
};

class EveryChunk : public testing::TestWithParam<Spread> {};

TEST_P(EveryChunk, RunsOnceOnAtMostTheThreadsAsked) {
    const Spread spread = GetParam();
    ChunkedRead read(Threads(spread.threads));
    // Sized once and never grown, since atomics cannot be moved. Each chunk has its own counter,
    // so both a skipped and a repeated chunk show up.
    std::vector<std::atomic<int>> runs(spread.chunks);
    std::mutex mutex;
    std::set<std::thread::id> threads;
    std::set<unsigned> workers;
    std::thread::id firstChunkThread;
    // A value no worker can have in these cases, where at most 8 threads are asked for, so an
    // unset number cannot pass for worker 0.
    unsigned firstChunkWorker = 99;
    const ChunkOutcome outcome = read.run(spread.chunks, [&](std::size_t chunk, unsigned worker) {
        ++runs[chunk];
        if (chunk == 0) {
            // Written without the lock because only chunk 0 gets here, and read only after run()
            // has returned.
            firstChunkThread = std::this_thread::get_id();
            firstChunkWorker = worker;
        }
        // The sleep comes before the lock so that chunks overlap and several threads get a share;
        // while holding the lock it would make them run one by one.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        const std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
        workers.insert(worker);
    });
    EXPECT_EQ(outcome, ChunkOutcome::Done);
    for (std::size_t chunk = 0; chunk < spread.chunks; ++chunk)
        EXPECT_EQ(runs[chunk].load(), 1) << "chunk " << chunk;
    // An upper bound only, as a fast thread may take several chunks. Three chunks on 8 threads may
    // use at most 3 threads, and no chunks must use none.
    EXPECT_LE(threads.size(), std::min<std::size_t>(spread.threads, spread.chunks));
    EXPECT_EQ(workers.size(), threads.size()) << "one worker number for each thread";
    for (unsigned worker : workers) EXPECT_LT(worker, spread.threads);
    // With no chunks the two variables still hold their initial values, so there is nothing to
    // compare.
    if (spread.chunks > 0) {
        EXPECT_EQ(firstChunkThread, std::this_thread::get_id()) << "chunk 0 is the caller's";
        EXPECT_EQ(firstChunkWorker, 0u);
    }
    if (spread.threads == 1 && spread.chunks > 0) {
        EXPECT_EQ(threads, std::set{std::this_thread::get_id()}) << "one thread: the caller's";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Spreads, EveryChunk,
    testing::Values(Spread{"NoChunks", 0, 4}, Spread{"OneChunkOnFourThreads", 1, 4},
                    Spread{"FewerChunksThanThreads", 3, 8}, Spread{"SevenOnThree", 7, 3},
                    Spread{"ManyOnEight", 500, 8}, Spread{"ManyOnOneThread", 50, 1}),
    [](const testing::TestParamInfo<Spread>& info) { return std::string(info.param.name); });

TEST(ChunkedRead, ProgressRunsOnTheCallersThreadOnlyAndOnceAtLeast) {
    ChunkOptions options = Threads(4);
    // With a zero interval there is no waiting time between progress calls, which gives a call
    // from a wrong thread the best chance to show.
    options.pollEvery = {};
    // Unlocked on purpose of the rule under test: progress is called on one thread, so nothing
    // else appends here.
    std::vector<std::thread::id> callers;
    options.progress = [&] {
        callers.push_back(std::this_thread::get_id());
        return true;
    };
    ChunkedRead read(std::move(options));
    // Workers asking keepGoing() never report; the caller's thread does.
    EXPECT_EQ(read.run(40,
                       [&](std::size_t, unsigned) {
                           std::this_thread::sleep_for(milliseconds(1));
                           EXPECT_TRUE(read.keepGoing());
                       }),
              ChunkOutcome::Done);
    ASSERT_FALSE(callers.empty());
    for (const std::thread::id& id : callers) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(ChunkedRead, AQuickRunStillAsksOnce) {
    ChunkOptions options = Threads(4);
    // Three empty chunks end long before ten seconds, so the one call counted is the one made
    // however short the run.
    options.pollEvery = std::chrono::seconds(10);
    int calls = 0;
    options.progress = [&] { return ++calls > 0; };
    ChunkedRead read(std::move(options));
    EXPECT_EQ(read.run(3, [](std::size_t, unsigned) {}), ChunkOutcome::Done);
    EXPECT_EQ(calls, 1);
}

TEST(ChunkedRead, CancelStartsNoNewChunkAndJoinsEveryThread) {
    constexpr unsigned kThreads = 4;
    ChunkOptions options = Threads(kThreads);
    options.pollEvery = {};
    std::atomic<int> started{0}, late{0}, active{0};
    // Asks to go on until 8 chunks have started, so the read cannot be cancelled earlier. That is
    // why at least 8 starts are expected below.
    options.progress = [&] { return started.load() < 8; };
    ChunkedRead read(std::move(options));
    const ChunkOutcome outcome = read.run(1000, [&](std::size_t, unsigned) {
        // The helper looked just before: at most one such chunk per thread.
        if (read.stopped()) ++late;
        ++started;
        ++active;
        std::this_thread::sleep_for(milliseconds(2));
        // A chunk that hears the stop late: its thread is still joined.
        if (!read.keepGoing()) std::this_thread::sleep_for(milliseconds(20));
        // The last step of a chunk, so a count above zero after run() means that it returned while
        // a chunk was still working.
        --active;
    });
    EXPECT_EQ(outcome, ChunkOutcome::Cancelled);
    EXPECT_GE(started.load(), 8);
    EXPECT_LT(started.load(), 1000);
    EXPECT_LE(late.load(), int(kThreads)) << "chunks went on starting after Cancel";
    EXPECT_EQ(active.load(), 0) << "a chunk still ran after the call returned";
    // Cancellation belongs to the object and not to one call: another read needs a new
    // ChunkedRead.
    EXPECT_EQ(read.run(10, [](std::size_t, unsigned) { ADD_FAILURE() << "ran after Cancel"; }),
              ChunkOutcome::Cancelled)
        << "a cancelled read stays cancelled";
}

TEST(ChunkedRead, AFailingChunkIsReportedWithItsException) {
    ChunkedRead read(Threads(4));
    std::atomic<int> runs{0}, late{0};
    const ChunkOutcome outcome = read.run(200, [&](std::size_t chunk, unsigned) {
        ++runs;
        if (read.stopped()) ++late;
        // Thrown after the counters, so the failing chunk counts as started. The other chunks
        // sleep, which keeps them from finishing all 200 before the failure is noticed.
        if (chunk == 3) throw std::runtime_error("chunk 3 could not be read");
        std::this_thread::sleep_for(milliseconds(1));
    });
    EXPECT_EQ(outcome, ChunkOutcome::Failed);
    EXPECT_LT(runs.load(), 200);
    EXPECT_LE(late.load(), 4) << "chunks went on starting after the failure";
    // Must hold before the rethrow, because rethrowing a null exception_ptr is undefined.
    ASSERT_TRUE(read.failure());
    try {
        std::rethrow_exception(read.failure());
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "chunk 3 could not be read");
    }
}

TEST(ChunkedRead, AThrowingProgressFailsTheRead) {
    ChunkOptions options = Threads(2);
    // The return type has to be spelled out: a lambda that only throws is deduced as void and
    // would not fit a callback returning bool.
    options.progress = []() -> bool { throw std::runtime_error("listener gone"); };
    ChunkedRead read(std::move(options));
    EXPECT_EQ(read.run(4, [](std::size_t, unsigned) {}), ChunkOutcome::Failed);
    EXPECT_TRUE(read.failure());
}

TEST(ChunkedRead, AChunkThatStopsTheReadEndsItStopped) {
    ChunkedRead read(Threads(3));
    std::atomic<int> runs{0}, late{0};
    const ChunkOutcome outcome = read.run(100, [&](std::size_t chunk, unsigned) {
        ++runs;
        if (read.stopped()) ++late;
        // A stop from inside a chunk is neither a Cancel nor a failure: it has its own outcome and
        // leaves no exception behind.
        if (chunk == 0) read.stop();
        std::this_thread::sleep_for(milliseconds(1));
    });
    EXPECT_EQ(outcome, ChunkOutcome::Stopped);
    EXPECT_LT(runs.load(), 100);
    EXPECT_LE(late.load(), 3) << "chunks went on starting after the stop";
    EXPECT_FALSE(read.failure());
}

struct Split {
    const char* name;
    std::size_t total;
    std::size_t parts;
};

class PartsOfARange : public testing::TestWithParam<Split> {};

// Walks the parts in order and requires each to begin where the last ended, which rules out gaps
// and overlaps. For 10 items in 3 parts each size must be 3 or 4; for 3 items in 5 parts, 0 or 1.
// Which parts get the extra item is left open.
TEST_P(PartsOfARange, CoverEveryItemOnceInNearEqualParts) {
    const Split split = GetParam();
    std::size_t expectedBegin = 0;
    for (std::size_t part = 0; part < split.parts; ++part) {
        const ChunkRange range = PartOfRange(split.total, split.parts, part);
        EXPECT_EQ(range.begin, expectedBegin) << "part " << part;
        EXPECT_GE(range.end, range.begin);
        const std::size_t size = range.end - range.begin;
        EXPECT_TRUE(size == split.total / split.parts || size == split.total / split.parts + 1)
            << "part " << part << " holds " << size;
        expectedBegin = range.end;
    }
    // Without this check, parts that leave out the tail of the range could pass.
    EXPECT_EQ(expectedBegin, split.total);
}

INSTANTIATE_TEST_SUITE_P(Splits, PartsOfARange,
                         testing::Values(Split{"Even", 12, 4}, Split{"Uneven", 10, 3},
                                         Split{"FewerItemsThanParts", 3, 5}, Split{"Empty", 0, 4},
                                         Split{"OnePart", 7, 1},
                                         Split{"ShapefileSized", 6 * 65536 + 5, 6}),
                         [](const testing::TestParamInfo<Split>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tarvik
