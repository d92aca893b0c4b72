#pragma once

namespace tarvik {

struct AnalysisState;
class Controls;

// The Apply button: resets the outputs of the previous run, starts a new
// report and runs AnalyzeExtent. Returns whether the run reached its end.
bool cmdApply_Click(AnalysisState& state, Controls& controls);

// Reads and validates the inputs, applies the buffer, writes the report,
// calculates the domain and draws the extent. The first invalid input stops
// the run with a message box and returns false; an arithmetic fault raises a
// Failure.
bool AnalyzeExtent(AnalysisState& state, Controls& controls);

// The first two steps of AnalyzeExtent, for whoever needs the buffered
// extent as Apply sees it. ReadExtent reads the four bounds into the state;
// ApplyBuffer reads the selected mode's buffer and widens them. Each returns
// false after the message about the first invalid input.
bool ReadExtent(AnalysisState& state, Controls& controls);
bool ApplyBuffer(AnalysisState& state, Controls& controls);

// What the window keeps of the last Apply beside the analysis: the outputs
// may be carried onward only when it ran to its end.
struct ApplyRecord {
    bool ranToEnd = false;
    // Counts the runs, so that a caller sees whether a click ran Apply.
    unsigned runs = 0;
};

// Apply, keeping the record of whether it ran to its end.
void RunApply(AnalysisState& state, Controls& controls, ApplyRecord& record);

}  // namespace tarvik
