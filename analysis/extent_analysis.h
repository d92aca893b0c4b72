#pragma once

namespace tarvik {

struct AnalysisState;
class Controls;

// The Apply button: resets the outputs of the previous run, starts a new
// report and runs AnalyzeExtent; true when the run went through.
bool cmdApply_Click(AnalysisState& state, Controls& controls);

// Reads and validates the inputs, applies the buffer, writes the report,
// calculates the domain and draws the extent. The first invalid input stops
// the run with a message box and returns false; an arithmetic fault raises
// a Failure.
bool AnalyzeExtent(AnalysisState& state, Controls& controls);

}  // namespace tarvik
