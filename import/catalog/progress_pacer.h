#pragma once

#include <chrono>

#include "import/catalog/catalog.h"

namespace tarvik::catalog {

// Spreads one read over parts (the layers of a container) and hands the
// caller's Progress a share of the whole now and then: on the first report,
// then once enough time has passed, so that a scan can report every few
// thousand features without flooding the dialog.
class ProgressPacer {
  public:
    explicit ProgressPacer(const Progress& progress, int parts = 1);

    void beginPart(int index);
    // `partShare` is the share done of the current part (0 to 1), or a
    // negative number when it is not known. False once the user cancelled.
    bool report(double partShare);
    bool cancelled() const { return cancelled_; }

  private:
    const Progress& progress_;
    int parts_;
    int part_ = 0;
    bool reported_ = false;
    bool cancelled_ = false;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace tarvik::catalog
