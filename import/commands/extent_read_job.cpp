/*
 * Runs a read on a background worker while its owner polls progress and completion, then hands
 * over the extent or rethrows the failure.
 */
#include "import/commands/extent_read_job.h"

#include <atomic>
#include <exception>
#include <utility>

namespace tarvik::import {

struct ExtentReadJob::Shared {
    std::atomic<double> fraction{0.0};
    std::atomic<bool> finished{false};
    // Written by the worker before `finished`, read by the job after it.
    std::optional<catalog::DatasetExtent> extent;
    std::exception_ptr failure;
};

// Nothing is posted: the progress dialog polls the shared state.
ExtentReadJob::ExtentReadJob(Read read) : shared_(std::make_shared<Shared>()), work_(nullptr) {
    // The worker holds its own reference to the shared state and never touches the job object, so
    // it can outlive the job.
    work_.start([read = std::move(read), shared = shared_](const BackgroundWork::Job& job) {
        try {
            shared->extent = read([&](double fraction) {
                shared->fraction.store(fraction);
                return !job.cancelled();
            });
        } catch (...) {
            shared->failure = std::current_exception();
        }
        // Stored last, after success and failure alike, so whoever sees true can read both plain
        // fields without a lock.
        shared->finished.store(true);
    });
}

ExtentReadJob::~ExtentReadJob() = default;

bool ExtentReadJob::finished() const { return shared_->finished.load(); }

double ExtentReadJob::fraction() const { return shared_->fraction.load(); }

void ExtentReadJob::cancel() { work_.cancel(); }

// Call only after finished() has returned true; until then the worker may still be writing these
// fields.
std::optional<catalog::DatasetExtent> ExtentReadJob::outcome() {
    if (shared_->failure) std::rethrow_exception(shared_->failure);
    return shared_->extent;
}

}  // namespace tarvik::import
