#pragma once

#include <QString>
#include <optional>

#include "extent_analysis.h"

namespace tarvik {

struct AnalysisState;
struct ExtentCoordinateSystem;
class Controls;

// The finest accuracy of the list at which the buffered extent fits the
// domain, as the list writes it; when even the list's finest fits, the
// finest power of ten beyond it that still fits and that the extent's
// doubles still resolve, in the number text ("1E-08"). Nothing when not even
// the coarsest fits. The extent is taken from the state's bounds.
std::optional<QString> FinestFittingAccuracy(const AnalysisState& extent);

// The Finest Fit button: reads the extent and the buffer as Apply does,
// puts the finest fitting accuracy into cmbAccuracy and runs Apply. An
// invalid input or an extent that fits nowhere leaves everything as it was,
// after a message box.
void cmdFinestFit_Click(AnalysisState& state, const ExtentCoordinateSystem& system,
                        Controls& controls, ApplyRecord& record);

}  // namespace tarvik
