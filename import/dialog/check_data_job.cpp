/*
 * Runs a check on a worker and lets its owner poll for progress and result. Job and worker each
 * hold the Shared state by shared_ptr, so it lasts until the later of them is done with it.
 */
#include "import/dialog/check_data_job.h"

#include <atomic>
#include <exception>
#include <utility>

namespace tarvik::import {

struct CheckDataJob::Shared {
    std::atomic<double> fraction{0.0};
    std::atomic<bool> finished{false};
    // Written by the worker before `finished`, read by the job after it.
    std::optional<check::CheckSummary> summary;
    std::exception_ptr failure;
};

// Nothing is posted: the progress dialog polls the shared state.
CheckDataJob::CheckDataJob(catalog::CheckRequest request)
    : shared_(std::make_shared<Shared>()), work_(nullptr) {
    work_.start([request = std::move(request), shared = shared_](const BackgroundWork::Job& job) {
        try {
            shared->summary = catalog::CheckData(request, [&](double fraction) {
                shared->fraction.store(fraction);
                // Polled with each progress report; false tells the check to stop.
                return !job.cancelled();
            });
        } catch (...) {
            // Kept for outcome(), which rethrows it on the caller's thread.
            shared->failure = std::current_exception();
        }
        // Comes last on both paths: set any earlier, it would let outcome() read a result still
        // being written.
        shared->finished.store(true);
    });
}

CheckDataJob::~CheckDataJob() = default;

bool CheckDataJob::finished() const { return shared_->finished.load(); }

double CheckDataJob::fraction() const { return shared_->fraction.load(); }

void CheckDataJob::cancel() { work_.cancel(); }

std::optional<check::CheckSummary> CheckDataJob::outcome() {
    if (shared_->failure) std::rethrow_exception(shared_->failure);
    return shared_->summary;
}

}  // namespace tarvik::import
