/*
 * Turns the share done of one part into a share of the whole read and passes it on at most once
 * per interval; a cancel is remembered, so the callback is not asked again.
 */
#include "import/catalog/progress_pacer.h"

#include <algorithm>

namespace tarvik::catalog {
namespace {
// Well under the 50 ms a responsive progress dialog needs.
constexpr std::chrono::milliseconds kInterval{30};
}  // namespace

ProgressPacer::ProgressPacer(const Progress& progress, int parts)
    : progress_(progress), parts_(std::max(parts, 1)) {}

void ProgressPacer::beginPart(int index) { part_ = std::clamp(index, 0, parts_ - 1); }

bool ProgressPacer::report(double partShare) {
    if (cancelled_) return false;
    if (!progress_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (reported_ && now - last_ < kInterval) return true;
    reported_ = true;
    last_ = now;
    const double share = partShare < 0 ? 0.0 : std::min(partShare, 1.0);
    // Part 2 of 4, half done, gives (2 + 0.5) / 4 = 0.625.
    cancelled_ = !progress_((part_ + share) / parts_);
    return !cancelled_;
}

}  // namespace tarvik::catalog
