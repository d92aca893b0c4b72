#pragma once

#include <cstdint>

#include "window_units.h"

namespace tarvik {

struct AnalysisState;
class Controls;

// Picture1's inner drawing surface in twips; it stands for the square of
// 2^31 x 2^31 storage units.
inline constexpr double kDiagramSide = kDiagramSideTwips;

// A rectangle on the diagram in twips: the top-left corner may sit on a half
// twip, the size is whole and may be negative (a minimum above its maximum).
struct DiagramRect {
    double left = 0;
    double top = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool operator==(const DiagramRect&) const = default;
};

// The extent's rectangle, scaled to the domain square and centred on it.
// Raises an overflow Failure when a size leaves the signed 32-bit range.
DiagramRect ComputeDiagramRect(double minX, double minY, double maxX, double maxY,
                               double precision);

// Rounds half to even and fails with an overflow when the result leaves
// the signed 32-bit range.
std::int32_t RoundToInt32(double value, const char* what);

// Draws the buffered extent of the state into Picture1, where there is one.
void DrawExtent(const AnalysisState& state, Controls& controls);

}  // namespace tarvik
