#pragma once

// The one way a read is split into chunks on the CPUs the process may use.
//
//   ChunkedRead read({.threads = 0, .progress = [&] { return listener(done()); }});
//   switch (read.run(chunks, [&](std::size_t chunk, unsigned worker) { ... })) { ... }
//
// run(count, work) calls work(chunk, worker) once for every chunk in
// 0..count-1, in no fixed order, on up to threads() threads: the calling
// thread is one of them (worker 0), the others (workers 1..threads()-1) are
// started for the call and joined before it returns, so no thread outlives
// it and what the chunks wrote is visible to the caller afterwards. A thread
// takes the next chunk whenever it finishes one, so threads that finish early
// take more; per-thread state is indexed by `worker`. Chunk 0 runs first on
// the calling thread, so a reader whose lead part must stay on it (GDAL's
// errors are caught per thread) makes that part chunk 0. A thread that
// cannot be started leaves its chunks to the others.
//
// Progress and Cancel are the caller's alone: `progress` runs on the calling
// thread only, never at the same time as itself: between that thread's
// chunks, from inside a chunk when the chunk asks keepGoing() on it, while it
// waits for the others (each at most every `pollEvery`), and once more when
// every chunk has run. When it returns false the read is Cancelled.
//
// The read stops, and no chunk starts after that, when it is cancelled, when
// a chunk calls stop() (Stopped) or when a chunk or `progress` throws (Failed;
// failure() holds the first exception). Running chunks see it in stopped()
// or keepGoing() and should return soon. A read that stopped stays stopped:
// a later run() returns the same outcome at once, so several passes over the
// same data can share one ChunkedRead.
//
// Made, run and polled from one thread, the caller's; stopped(), stop() and
// keepGoing() may be called from any worker.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvik {

struct ChunkOptions {
    // At most this many threads, the caller's among them; 0: UsableCpus().
    unsigned threads = 0;
    // Called on the calling thread; false cancels the read. May be empty.
    std::function<bool()> progress;
    // The least time between two calls of `progress` (the last call aside).
    std::chrono::nanoseconds pollEvery = std::chrono::milliseconds(4);
};

enum class ChunkOutcome { Done, Cancelled, Stopped, Failed };

// Part `part` of `parts` near-equal consecutive parts of the items 0..total-1:
// [begin, end). Every item is in exactly one part; parts are empty only when
// there are fewer items than parts. `total * parts` must fit in a size_t.
struct ChunkRange {
    std::size_t begin = 0;
    std::size_t end = 0;
};
ChunkRange PartOfRange(std::size_t total, std::size_t parts, std::size_t part);

class ChunkedRead {
  public:
    explicit ChunkedRead(ChunkOptions options);
    ChunkedRead(const ChunkedRead&) = delete;
    ChunkedRead& operator=(const ChunkedRead&) = delete;

    // The threads a run may use, the caller's among them: at least 1.
    unsigned threads() const { return threads_; }

    // Runs every chunk, as the header says; Done when each ran to its end.
    ChunkOutcome run(std::size_t chunks,
                     const std::function<void(std::size_t chunk, unsigned worker)>& work);

    // Whether the read has stopped, for any reason. Cheap: no progress call.
    bool stopped() const { return outcome_.load(std::memory_order_relaxed) != kRunning; }
    // !stopped(); on the calling thread it first reports progress when due.
    bool keepGoing();
    // Stops the read from inside a chunk: Stopped, unless it had stopped already.
    void stop() { finish(ChunkOutcome::Stopped); }
    // The first exception a chunk or `progress` threw, when the read Failed.
    std::exception_ptr failure() const;

  private:
    static constexpr int kRunning = -1;
    void finish(ChunkOutcome outcome, std::exception_ptr failure = nullptr);
    void poll(bool force);
    void take(std::size_t chunks, std::atomic<std::size_t>& next, unsigned worker,
              const std::function<void(std::size_t, unsigned)>& work);

    const unsigned threads_;
    const std::function<bool()> progress_;
    const std::chrono::nanoseconds pollEvery_;
    const std::thread::id caller_;
    std::chrono::steady_clock::time_point lastPoll_;
    std::atomic<int> outcome_{kRunning};
    mutable std::mutex failureMutex_;
    std::exception_ptr failure_;
};

}  // namespace tarvik
