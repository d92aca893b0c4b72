#include "base/parallel/chunked_read.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "base/parallel/usable_cpus.h"

namespace tarvik {

ChunkRange PartOfRange(std::size_t total, std::size_t parts, std::size_t part) {
    if (parts == 0) return {};
    return {total * part / parts, total * (part + 1) / parts};
}

ChunkedRead::ChunkedRead(ChunkOptions options)
    : threads_(options.threads != 0 ? options.threads : UsableCpus()),
      progress_(std::move(options.progress)),
      pollEvery_(options.pollEvery),
      caller_(std::this_thread::get_id()),
      lastPoll_(std::chrono::steady_clock::now()) {}

void ChunkedRead::finish(ChunkOutcome outcome, std::exception_ptr failure) {
    int expected = kRunning;
    if (!outcome_.compare_exchange_strong(expected, static_cast<int>(outcome))) return;
    if (failure) {
        const std::lock_guard lock(failureMutex_);
        failure_ = std::move(failure);
    }
}

std::exception_ptr ChunkedRead::failure() const {
    const std::lock_guard lock(failureMutex_);
    return failure_;
}

void ChunkedRead::poll(bool force) {
    if (!progress_ || stopped()) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - lastPoll_ < pollEvery_) return;
    lastPoll_ = now;
    try {
        if (!progress_()) finish(ChunkOutcome::Cancelled);
    } catch (...) {
        finish(ChunkOutcome::Failed, std::current_exception());
    }
}

bool ChunkedRead::keepGoing() {
    if (std::this_thread::get_id() == caller_) poll(false);
    return !stopped();
}

void ChunkedRead::take(std::size_t chunks, std::atomic<std::size_t>& next, unsigned worker,
                       const std::function<void(std::size_t, unsigned)>& work) {
    try {
        for (std::size_t chunk = next++; chunk < chunks && !stopped(); chunk = next++) {
            work(chunk, worker);
            if (worker == 0) poll(false);
        }
    } catch (...) {
        finish(ChunkOutcome::Failed, std::current_exception());
    }
}

ChunkOutcome ChunkedRead::run(std::size_t chunks,
                              const std::function<void(std::size_t, unsigned)>& work) {
    if (stopped()) return static_cast<ChunkOutcome>(outcome_.load());
    // Chunk 0 is the caller's: the others take from 1 on.
    std::atomic<std::size_t> next{1};
    std::atomic<unsigned> running{0};
    {
        // Declared after what the workers use, so that they are joined first,
        // whatever happens below.
        std::vector<std::jthread> workers;
        const auto wanted = static_cast<unsigned>(std::min<std::size_t>(threads_, chunks));
        workers.reserve(wanted);
        for (unsigned worker = 1; worker < wanted; ++worker) {
            ++running;
            try {
                workers.emplace_back([&, worker] {
                    take(chunks, next, worker, work);
                    --running;
                });
            } catch (const std::system_error&) {  // no more threads: the others take more
                --running;
                break;
            }
        }
        if (chunks > 0) {
            try {
                work(0, 0);
            } catch (...) {
                finish(ChunkOutcome::Failed, std::current_exception());
            }
            poll(false);
        }
        take(chunks, next, 0, work);
        // The last chunks of the others, in short naps: an atomic count
        // rather than a condition variable, so that the caller sees them end
        // within a tenth of a millisecond and still reports progress.
        while (running.load() != 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            poll(false);
        }
    }
    // One report at least for every run, however quick it was, so that Cancel
    // is always asked.
    poll(true);
    const int outcome = outcome_.load();
    return outcome == kRunning ? ChunkOutcome::Done : static_cast<ChunkOutcome>(outcome);
}

}  // namespace tarvik
