#pragma once

// An extent read on a worker thread of its own, so that the window repaints
// and the progress dialog takes Cancel while GDAL opens the data: GDAL parses
// some formats (GeoJSON) whole while opening them, before any progress
// report, and that part cannot be cancelled.
//
// The worker owns all it touches: a copy of the read, its own GDAL handles
// and error capture (both per thread), and the outcome, shared with the job
// only through atomics. A job given up before the worker is done (Cancel
// during the open) leaves the worker to finish on its own and its outcome is
// dropped; the program never waits for it (base/background_work.h).

#include <functional>
#include <memory>
#include <optional>

#include "base/background_work.h"
#include "import/catalog/catalog.h"

namespace tarvik::import {

class ExtentReadJob {
  public:
    using Read = std::function<std::optional<catalog::DatasetExtent>(const catalog::Progress&)>;

    // Starts `read` on the worker at once.
    explicit ExtentReadJob(Read read);
    // Cancels the read and gives it up if it is still running.
    ~ExtentReadJob();
    ExtentReadJob(const ExtentReadJob&) = delete;
    ExtentReadJob& operator=(const ExtentReadJob&) = delete;

    bool finished() const;
    // The share the read last reported (0 to 1).
    double fraction() const;
    // The read's next progress report returns false.
    void cancel();
    // Once finished: the extent, or nothing when the read was cancelled;
    // rethrows the read's failure.
    std::optional<catalog::DatasetExtent> outcome();

    struct Shared;

  private:
    std::shared_ptr<Shared> shared_;
    BackgroundWork work_;
};

}  // namespace tarvik::import
