#pragma once

// The locations the dialog has shown, for Back and Forward: one line of
// visits, cut after the current one when the user goes somewhere new.

#include <optional>
#include <vector>

#include "import/dialog/dialog_location.h"

namespace tarvik::import {

class VisitHistory {
  public:
    // The user went to `location` other than by Back or Forward.
    void visit(const Location& location);

    std::optional<Location> previous() const;
    std::optional<Location> next() const;
    // Called once the dialog shows the previous or next location.
    void stepBack();
    void stepForward();

  private:
    std::vector<Location> visits_;
    std::size_t current_ = 0;
};

}  // namespace tarvik::import
