#pragma once

// The grid a feature class stores its coordinates on, and how one
// coordinate lands on it, as GDAL 3.6's OpenFileGDB writer encodes it and
// its reader decodes it (filegdbtable_write.cpp, filegdbtable.cpp; checked
// against real writes in the tests):
//
// - A vertex of a line, polygon or multipoint: steps = std::round((v -
//   origin) * scale), so a half rounds away from zero (2.5 -> 3, -2.5 ->
//   -3). Read back as double(steps) / scale + origin.
// - A single point: GDAL writes uint64((v - origin) * scale + 1 + 0.5) and
//   reads (stored - 1) / scale + origin, so a half rounds up (2.5 -> 3,
//   -0.5 -> 0). The sums are kept in the same order, since each rounds.
// - Refused, which aborts ogr2ogr's whole write with "Cannot encode X
//   value": an X or Y below the origin by any amount, even one that would
//   round to step 0, since the envelope's minimum is checked before
//   rounding; a point's X, Y, Z or M more than one step below its origin;
//   and any value past 2^63 steps. A Z or M of a line or polygon below its
//   origin is stored as negative steps without a word.
// - Past the top of the domain (2^31 steps, or 2^53 in a high-precision
//   class, which is what GDAL creates) GDAL writes silently; past 2^53
//   steps the double read back no longer holds every step.
// - Rings are written with their first ring clockwise and the others
//   counter-clockwise, by the orientation of the unsnapped ring; the
//   vertices keep their positions.

#include <QString>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "analysis/analysis_figures.h"
#include "analysis/domain_calculation.h"

namespace tarvik::check {

enum class Axis { X, Y, Z, M };
inline constexpr std::array<Axis, 4> kAxes = {Axis::X, Axis::Y, Axis::Z, Axis::M};

struct AxisGrid {
    double origin = 0;
    double scale = 0;  // steps per unit
    double tolerance = 0;

    bool operator==(const AxisGrid&) const = default;
};

struct CheckGrid {
    AxisGrid x;
    AxisGrid y;                 // the scale and tolerance of x
    std::optional<AxisGrid> z;  // nothing: the data's Z values are not checked
    std::optional<AxisGrid> m;
    bool highPrecision = true;
    // How the summary names the grid: the accuracy's text for one planned
    // by Apply, or the existing feature class's name (then featureClass is
    // set).
    QString accuracyText;
    QString featureClass;

    // 2^53 steps per axis in a high-precision class, else 2^31.
    double stepLimit() const { return highPrecision ? kHighPrecisionSpan : kFullSpan; }
    std::optional<AxisGrid> axis(Axis axis) const;
    bool operator==(const CheckGrid&) const = default;
};

// The grid of a new feature class written with the options an Apply
// copies: its origin, precision and tolerance, and its Z and M grids when
// the data have such values. GDAL creates it high-precision.
CheckGrid GridOfAnalysis(const AnalysisFigures& figures);

// The copied ogr2ogr options of an analysis with `grid` in place of its
// own: with --grid-of, those that append onto the existing class's grid.
AnalysisFigures FiguresOnGrid(const AnalysisFigures& figures, const CheckGrid& grid);
QString LayerOptionsOnGrid(const AnalysisFigures& figures, const CheckGrid& grid);

// Where one coordinate is stored.
struct SnappedValue {
    double steps = 0;          // whole
    double value = 0;          // as GDAL reads it back
    bool belowOrigin = false;  // below step 0: GDAL refuses X and Y
    bool pastTop = false;      // past the step limit: written silently
    bool refused = false;      // GDAL aborts the write on it
    bool outside() const { return belowOrigin || pastTop; }
};

// The axis's grid, or the one GDAL gives a Z or M axis it was given no
// options for.
const AxisGrid& AxisOrDefault(const CheckGrid& grid, Axis axis);

// The range a double of steps must lie in for GDAL to cast it to int64.
inline bool FitsInt64(double steps) {
    return steps >= static_cast<double>(std::numeric_limits<int64_t>::min()) &&
           steps <= static_cast<double>(std::numeric_limits<int64_t>::max());
}

// A vertex of a line, polygon or multipoint. Inline: it runs for every
// vertex of the data.
inline SnappedValue SnapVertexValue(double value, Axis axis, const CheckGrid& grid) {
    const AxisGrid& on = axis == Axis::X   ? grid.x
                         : axis == Axis::Y ? grid.y
                                           : AxisOrDefault(grid, axis);
    const double unrounded = (value - on.origin) * on.scale;
    SnappedValue snapped;
    snapped.steps = std::round(unrounded);
    const bool planar = axis == Axis::X || axis == Axis::Y;
    // GDAL checks the envelope's minimum before rounding; Z and M only
    // have to fit an int64.
    snapped.refused = !FitsInt64(snapped.steps) || (planar && !(unrounded >= 0));
    snapped.belowOrigin = snapped.steps < 0 || (planar && unrounded < 0);
    snapped.pastTop = snapped.steps > grid.stepLimit();
    if (FitsInt64(snapped.steps)) {
        snapped.value =
            static_cast<double>(static_cast<int64_t>(snapped.steps)) / on.scale + on.origin;
    } else {
        snapped.value = std::numeric_limits<double>::quiet_NaN();
    }
    return snapped;
}
// The coordinate of a single point, rounded as GDAL rounds those.
SnappedValue SnapPointValue(double value, Axis axis, const CheckGrid& grid);

}  // namespace tarvik::check
