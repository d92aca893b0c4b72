/*
 * Keeps the visited locations in one list with an index on the one shown: visiting cuts what lies
 * ahead and appends, stepping moves only the index.
 */
#include "import/dialog/visit_history.h"

namespace tarvik::import {

void VisitHistory::visit(const Location& location) {
    if (!visits_.empty()) {
        const Location& here = visits_[current_];
        if (here.path == location.path && here.kind == location.kind) return;
        // With A, B, C and B current, visiting D leaves A, B, D.
        visits_.erase(visits_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, visits_.end());
    }
    visits_.push_back(location);
    current_ = visits_.size() - 1;
}

std::optional<Location> VisitHistory::previous() const {
    if (visits_.empty() || current_ == 0) return std::nullopt;
    return visits_[current_ - 1];
}

std::optional<Location> VisitHistory::next() const {
    // Adding to the index avoids size() - 1, which would wrap on an empty list.
    if (current_ + 1 >= visits_.size()) return std::nullopt;
    return visits_[current_ + 1];
}

void VisitHistory::stepBack() {
    if (previous()) --current_;
}

void VisitHistory::stepForward() {
    if (next()) ++current_;
}

}  // namespace tarvik::import
