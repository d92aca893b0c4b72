#pragma once

#include <QString>
#include <optional>

#include "extent_analysis.h"

namespace tarvik {

struct AnalysisState;
class Controls;

// The finest accuracy of the list at which the buffered extent fits the
// domain, as the list writes it; nothing when not even the coarsest fits.
// The extent is taken from the state's bounds.
std::optional<QString> FinestFittingAccuracy(const AnalysisState& extent);

// The Finest Fit button: reads the extent and the buffer as Apply does,
// puts the finest fitting accuracy into cmbAccuracy and runs Apply. An
// invalid input or an extent that fits nowhere leaves everything as it was,
// after a message box.
void cmdFinestFit_Click(AnalysisState& state, Controls& controls, ApplyRecord& record);

}  // namespace tarvik
