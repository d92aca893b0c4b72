#pragma once

// Check Data on a worker thread of its own, so that the window repaints and
// the progress dialog takes Cancel while the data are opened and read. It
// shares with the job only what extent_read_job.h shares: the fraction, the
// end and the outcome, and a job given up is left to finish on its own.

#include <memory>
#include <optional>

#include "base/background_work.h"
#include "import/check_read/check_data.h"

namespace tarvik::import {

class CheckDataJob {
  public:
    // Starts the check on the worker at once, on a copy of `request`.
    explicit CheckDataJob(catalog::CheckRequest request);
    ~CheckDataJob();
    CheckDataJob(const CheckDataJob&) = delete;
    CheckDataJob& operator=(const CheckDataJob&) = delete;

    bool finished() const;
    double fraction() const;
    void cancel();
    // Once finished: the summary, or nothing when cancelled; rethrows the
    // check's failure.
    std::optional<check::CheckSummary> outcome();

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    BackgroundWork work_;
};

}  // namespace tarvik::import
