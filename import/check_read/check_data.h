#pragma once

// Check Data: every feature of the imported and added datasets read again,
// as Import read them (reprojected into the analysis's system when it
// reprojects), and each checked against a grid on all cores. The window's
// background job and the command line both call this.

#include <QString>
#include <optional>
#include <vector>

#include "analysis/coordinate_system.h"
#include "check/check_summary.h"
#include "import/catalog/catalog.h"

namespace tarvik::catalog {

struct CheckRequest {
    std::vector<QString> catalogPaths;  // as Import and Add took them
    // The analysis's system when data in another are reprojected into it;
    // nothing to read every dataset in its own.
    std::optional<CoordinateSystem> target;
    check::CheckGrid grid;
    int worstCount = 10;
};

// Nothing when `progress` cancelled. Raises a Failure naming the dataset
// for anything that cannot be read (as ReadDatasetExtent does); nothing
// partial is returned.
std::optional<check::CheckSummary> CheckData(const CheckRequest& request, const Progress& progress);

}  // namespace tarvik::catalog
