#pragma once

// Files that are not regular files or folders, made by the tests: opening
// a FIFO for reading blocks until a writer comes, so a test that hands one
// to the code under test keeps a FifoWatchdog alive while it does.

#include <QString>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarvik::testing {

// Throws std::runtime_error when the system refuses.
void MakeFifo(const QString& path);
// A bound Unix socket; it stays on disk after the descriptor is closed.
void MakeSocket(const QString& path);

// Should the code under test block opening `fifo`, lets it go after
// `deadline` by opening the write end and closing it again (the reader then
// sees an empty file), as often as it takes, so the test fails instead of
// hanging. Stops when it goes.
class FifoWatchdog {
  public:
    explicit FifoWatchdog(QString fifo,
                          std::chrono::milliseconds deadline = std::chrono::seconds(10));
    ~FifoWatchdog();
    FifoWatchdog(const FifoWatchdog&) = delete;
    FifoWatchdog& operator=(const FifoWatchdog&) = delete;

    // Whether anything was still blocked on the FIFO after the deadline.
    bool fired() const;

  private:
    void watch(std::chrono::milliseconds deadline);

    const QString fifo_;
    mutable std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    bool fired_ = false;
    std::thread thread_;
};

}  // namespace tarvik::testing
