#include "import/dialog/extent_read_job.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

#include "import/dialog/running_workers.h"

namespace tarvik::import {

struct ExtentReadJob::Shared {
    std::atomic<bool> cancelled{false};
    std::atomic<double> fraction{0.0};
    std::atomic<bool> finished{false};
    // Written by the worker before `finished`, read by the job after it.
    std::optional<catalog::DatasetExtent> extent;
    std::exception_ptr failure;
};

namespace {

// Workers given up while still running. Joined at exit, before the
// libraries they run in go away; finished ones are joined on the way. The
// program does not exit while one still runs (running_workers.h), for it
// might never end.
class AbandonedWorkers {
  public:
    ~AbandonedWorkers() {
        for (Worker& worker : workers_) worker.thread.join();
    }
    void add(std::thread thread, std::shared_ptr<ExtentReadJob::Shared> shared) {
        const std::lock_guard lock(mutex_);
        std::erase_if(workers_, [](Worker& worker) {
            if (!worker.shared->finished.load()) return false;
            worker.thread.join();
            return true;
        });
        workers_.push_back({std::move(thread), std::move(shared)});
    }

  private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<ExtentReadJob::Shared> shared;
    };
    std::mutex mutex_;
    std::vector<Worker> workers_;
};

AbandonedWorkers& Abandoned() {
    static AbandonedWorkers workers;
    return workers;
}

void Work(const ExtentReadJob::Read& read, ExtentReadJob::Shared& shared) {
    try {
        shared.extent = read([&shared](double fraction) {
            shared.fraction.store(fraction);
            return !shared.cancelled.load();
        });
    } catch (...) {
        shared.failure = std::current_exception();
    }
    shared.finished.store(true);
}

}  // namespace

ExtentReadJob::ExtentReadJob(Read read) : shared_(std::make_shared<Shared>()) {
    Abandoned();  // made before any worker, so destroyed after the last one is joined
    worker_ = std::thread([read = std::move(read), shared = shared_,
                           running = std::make_unique<RunningWorker>()]() mutable {
        Work(read, *shared);
        running.reset();
    });
}

ExtentReadJob::~ExtentReadJob() {
    cancel();
    if (finished()) {
        worker_.join();
    } else {
        Abandoned().add(std::move(worker_), shared_);
    }
}

bool ExtentReadJob::finished() const { return shared_->finished.load(); }

double ExtentReadJob::fraction() const { return shared_->fraction.load(); }

void ExtentReadJob::cancel() { shared_->cancelled.store(true); }

std::optional<catalog::DatasetExtent> ExtentReadJob::outcome() {
    if (shared_->failure) std::rethrow_exception(shared_->failure);
    return shared_->extent;
}

}  // namespace tarvik::import
