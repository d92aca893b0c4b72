/*
 * Works out where a point's coordinates fall on a feature class's storage grid, and carries such
 * grids into and out of an analysis's figures. GridOfAnalysis builds a CheckGrid from planned
 * figures; FiguresOnGrid goes the other way and replaces the grid in a copy, from which
 * LayerOptionsOnGrid makes the option text. SnapPointValue picks its axis through AxisOrDefault,
 * which fills a missing Z or M with the same constants GridOfAnalysis uses. No state is kept
 * between calls.
 */
#include "check/check_grid.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "analysis/domain_calculation.h"
#include "analysis/layer_options.h"
#include "analysis/number_text.h"

namespace tarvik::check {
namespace {

// What GDAL gives a class for an axis it was given no options for.
constexpr AxisGrid kGdalDefaultValueGrid = {-100000, 10000, 0.001};

AxisGrid AxisOf(const ValueGrid& grid) { return {grid.origin, grid.scale, grid.tolerance}; }

}  // namespace

const AxisGrid& AxisOrDefault(const CheckGrid& grid, Axis axis) {
    switch (axis) {
        case Axis::X:
            return grid.x;
        case Axis::Y:
            return grid.y;
        case Axis::Z:
            // Both branches are const lvalues, so no temporary is made: the reference points into
            // grid or at the constant, and must not outlive grid.
            return grid.z ? *grid.z : kGdalDefaultValueGrid;
        case Axis::M:
            return grid.m ? *grid.m : kGdalDefaultValueGrid;
    }
    return grid.x;
}

// Unlike AxisOrDefault, this leaves a missing Z or M empty, so a caller can tell that the grid has
// none.
std::optional<AxisGrid> CheckGrid::axis(Axis which) const {
    switch (which) {
        case Axis::X:
            return x;
        case Axis::Y:
            return y;
        case Axis::Z:
            return z;
        case Axis::M:
            return m;
    }
    return std::nullopt;
}

CheckGrid GridOfAnalysis(const AnalysisFigures& figures) {
    const StorageGrid& storage = figures.grid;
    CheckGrid grid;
    grid.x = {storage.xOrigin, storage.xyScale, storage.xyTolerance};
    grid.y = {storage.yOrigin, storage.xyScale, storage.xyTolerance};
    // Without options for Z or M GDAL still stores them, on its own grid.
    grid.z = storage.z ? AxisOf(*storage.z) : kGdalDefaultValueGrid;
    grid.m = storage.m ? AxisOf(*storage.m) : kGdalDefaultValueGrid;
    grid.highPrecision = true;
    grid.accuracyText = NumberToText(figures.accuracy);
    return grid;
}

AnalysisFigures FiguresOnGrid(const AnalysisFigures& figures, const CheckGrid& grid) {
    AnalysisFigures onGrid = figures;
    StorageGrid& storage = onGrid.grid;
    storage.xOrigin = grid.x.origin;
    storage.yOrigin = grid.y.origin;
    // The class's own values, to the last digit.
    storage.xOriginOnSteps = true;
    storage.yOriginOnSteps = true;
    // One scale and tolerance serve both X and Y; they come from grid.x, and those of grid.y are
    // not read.
    storage.xyScale = grid.x.scale;
    storage.xyTolerance = grid.x.tolerance;
    const auto valueGrid = [](const std::optional<AxisGrid>& axis) -> std::optional<ValueGrid> {
        if (!axis) return std::nullopt;
        return ValueGrid{axis->origin, axis->scale, axis->tolerance};
    };
    storage.z = valueGrid(grid.z);
    storage.m = valueGrid(grid.m);
    return onGrid;
}

QString LayerOptionsOnGrid(const AnalysisFigures& figures, const CheckGrid& grid) {
    return GdalLayerOptions(FiguresOnGrid(figures, grid));
}

SnappedValue SnapPointValue(double value, Axis axis, const CheckGrid& grid) {
    const AxisGrid& on = AxisOrDefault(grid, axis);
    // A point's coordinate is stored one step up, so that 0 can mean none.
    const double shifted = (value - on.origin) * on.scale + 1;
    SnappedValue snapped;
    // The range test is negated so that NaN, which fails both comparisons, is refused too.
    snapped.refused =
        !(shifted >= 0 && shifted <= static_cast<double>(std::numeric_limits<uint64_t>::max()));
    if (snapped.refused) {
        // Three steps below the origin, shifted is -2 and this gives floor(-1.5) - 1 = -3, so
        // belowOrigin is set for a refused value as well.
        snapped.steps = std::floor(shifted + 0.5) - 1;
        snapped.value = std::numeric_limits<double>::quiet_NaN();
    } else {
        // The cast truncates, so 2.5 steps become 3.5, stored 4, step 3, and -0.5 steps become
        // 0.5, stored 1, step 0.
        const uint64_t stored = static_cast<uint64_t>(shifted + 0.5);
        snapped.steps = static_cast<double>(stored) - 1;
        // Stored 0 reads back wrapped, as GDAL's reader does.
        snapped.value = static_cast<double>(stored - 1) / on.scale + on.origin;
        if (stored == 0) snapped.steps = -1;
    }
    snapped.belowOrigin = snapped.steps < 0;
    snapped.pastTop = snapped.steps > grid.stepLimit();
    return snapped;
}

}  // namespace tarvik::check
