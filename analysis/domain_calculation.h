#pragma once

namespace tarvik {

struct AnalysisState;
class Controls;

// Storage units from the domain's centre to each edge, and across it.
inline constexpr double kHalfSpan = 1073741824.0;  // 2^30
inline constexpr double kFullSpan = 2147483648.0;  // 2^31

// Sets the precision, writes the precision and the four domain bounds into
// their labels and, when the extent is wider than the domain on either axis,
// shows the warning and disables Save. Stops at the first arithmetic fault,
// leaving what it wrote so far.
void CalculateDomain(AnalysisState& state, Controls& controls);

}  // namespace tarvik
