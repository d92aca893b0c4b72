#pragma once

// Check Data and Use the Grid of a Feature Class... behind the window: the
// request made of what the window keeps, the check on the worker with the
// progress dialog, and the dialog of its outcome.

#include <QString>
#include <optional>

#include "analysis/analysis_state.h"
#include "analysis/coordinate_system.h"
#include "check/check_grid.h"
#include "import/check_read/check_data.h"

class QWidget;

namespace tarvik::import {

// The datasets Import and Add read, in the system they were read into when
// any was reprojected or the user chose one; on `grid`, else on the grid of
// the state's figures. Raises a Failure when there is nothing to check.
catalog::CheckRequest CheckRequestOf(const AnalysisState& state,
                                     const ExtentCoordinateSystem& system,
                                     const std::optional<check::CheckGrid>& grid);

// Runs the check with the progress dialog over `owner`, then shows the
// check dialog modally. Nothing when the user cancelled; else the summary
// line. Failures of the read propagate.
std::optional<QString> RunCheckData(const catalog::CheckRequest& request, QWidget* owner);

}  // namespace tarvik::import
