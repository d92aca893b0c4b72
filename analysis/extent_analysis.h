#pragma once

#include <optional>

#include "analysis_figures.h"

namespace tarvik {

struct AnalysisState;
struct ExtentCoordinateSystem;
class Controls;

// The Apply button: resets the outputs of the previous run, starts a new
// report and runs AnalyzeExtent. Returns whether the run reached its end.
// The state's figures are this run's from the end of its domain
// calculation on, without the notes and Z and M grids that RunApply adds.
bool cmdApply_Click(AnalysisState& state, Controls& controls);

// Reads and validates the inputs, applies the buffer, writes the report,
// calculates the domain, keeps the figures and draws the extent. The first
// invalid input stops the run with a message box and returns false; an
// arithmetic fault raises a Failure.
bool AnalyzeExtent(AnalysisState& state, Controls& controls);

// The first two steps of AnalyzeExtent, for whoever needs the buffered
// extent as Apply sees it. ReadExtent reads the four bounds into the state;
// ApplyBuffer reads the selected mode's buffer, widens them and gives the
// buffer it read. Each gives false or nothing after the message about the
// first invalid input.
bool ReadExtent(AnalysisState& state, Controls& controls);
std::optional<BufferDistances> ApplyBuffer(AnalysisState& state, Controls& controls);

// What the window keeps of the last Apply beside the analysis: the outputs
// may be carried onward only when it ran to its end.
struct ApplyRecord {
    bool ranToEnd = false;
    // Counts the runs, so that a caller sees whether a click ran Apply.
    unsigned runs = 0;
};

// Apply, keeping the record of whether it ran to its end. Once the domain is
// known, also when the diagram then faults, the figures get the notes and
// the Z and M grids of the data's system.
void RunApply(AnalysisState& state, const ExtentCoordinateSystem& system, Controls& controls,
              ApplyRecord& record);

}  // namespace tarvik
