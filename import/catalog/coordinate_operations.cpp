#include "import/catalog/coordinate_operations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "import/catalog/proj_objects.h"

namespace tarvik::catalog {
namespace {

// As gdalwarp densifies a box's edges: operations whose areas split the
// footprint are met on the grid too.
constexpr int kPointsPerSide = 21;
// Enough points that an operation used by a part of the data is met.
constexpr std::size_t kSampledPoints = 1024;
// PROJ says which operation it used only by copying it, some 40 us each:
// one point of each cell of a grid over the points is asked about, since
// an operation's area is never so small that it falls between them.
constexpr int kCellsPerSide = 16;

// Where each of the data's two axes, easting or longitude first, stands
// among the system's own axes, and its sign.
std::vector<int> DataAxes(const OGRSpatialReference& source) {
    OGRSpatialReference traditional(source);
    traditional.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return traditional.GetDataAxisToSRSAxisMapping();
}

PJ_COORD SystemCoordinate(const std::vector<int>& axes, double x, double y) {
    PJ_COORD coordinate = proj_coord(0, 0, 0, 0);
    const double data[] = {x, y};
    for (std::size_t i = 0; i < 2; ++i) {
        const int axis = i < axes.size() ? axes[i] : int(i) + 1;
        const int index = std::abs(axis) - 1;
        if (index >= 0 && index < 2) coordinate.v[index] = axis < 0 ? -data[i] : data[i];
    }
    return coordinate;
}

// The first point in each cell of a grid over the points' box.
std::vector<OGRRawPoint> OnePerCell(const std::vector<OGRRawPoint>& points) {
    OGREnvelope box;
    for (const OGRRawPoint& point : points) box.Merge(point.x, point.y);
    const auto cell = [](double value, double min, double max) {
        if (!(max > min)) return 0;
        return std::clamp(int((value - min) / (max - min) * kCellsPerSide), 0, kCellsPerSide - 1);
    };
    std::vector<bool> taken(kCellsPerSide * kCellsPerSide, false);
    std::vector<OGRRawPoint> kept;
    for (const OGRRawPoint& point : points) {
        const int index =
            cell(point.y, box.MinY, box.MaxY) * kCellsPerSide + cell(point.x, box.MinX, box.MaxX);
        if (taken[index]) continue;
        taken[index] = true;
        kept.push_back(point);
    }
    return kept;
}

CoordinateOperation Describe(PJ_CONTEXT* context, PJ* operation) {
    const char* name = proj_get_name(operation);
    return {QString::fromUtf8(name != nullptr ? name : ""),
            proj_coordoperation_get_accuracy(context, operation),
            proj_coordoperation_has_ballpark_transformation(context, operation) != 0};
}

}  // namespace

void PointSample::offer(const OGRGeometry& geometry) {
    const std::uint64_t index = offered_++;
    if (index % stride_ != 0) return;
    OGREnvelope box;
    geometry.getEnvelope(&box);
    kept_.emplace_back(index, OGRRawPoint((box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2));
    if (kept_.size() < 2 * kSampledPoints) return;
    stride_ *= 2;
    std::erase_if(kept_, [&](const auto& point) { return point.first % stride_ != 0; });
}

std::vector<OGRRawPoint> PointSample::points() const {
    std::vector<OGRRawPoint> points;
    points.reserve(kept_.size());
    for (const auto& point : kept_) points.push_back(point.second);
    return points;
}

std::vector<OGRRawPoint> GridPoints(const OGREnvelope& box) {
    std::vector<OGRRawPoint> points;
    for (int row = 0; row < kPointsPerSide; ++row) {
        for (int column = 0; column < kPointsPerSide; ++column) {
            points.emplace_back(box.MinX + (box.MaxX - box.MinX) * column / (kPointsPerSide - 1),
                                box.MinY + (box.MaxY - box.MinY) * row / (kPointsPerSide - 1));
        }
    }
    return points;
}

std::vector<CoordinateOperation> OperationsAtPoints(const OGRSpatialReference& source,
                                                    const OGRSpatialReference& target,
                                                    const std::vector<OGRRawPoint>& points) {
    // A context of our own: PROJ objects are never shared between threads.
    const ProjContext context = QuietProjContext();
    if (!context || points.empty()) return {};
    const ProjObject from = ProjObjectOf(context.get(), source);
    const ProjObject to = ProjObjectOf(context.get(), target);
    if (!from || !to) return {};
    const ProjObject transformation(
        proj_create_crs_to_crs_from_pj(context.get(), from.get(), to.get(), nullptr, nullptr));
    if (!transformation) return {};
    const std::vector<int> axes = DataAxes(source);

    std::vector<CoordinateOperation> used;
    for (const OGRRawPoint& point : OnePerCell(points)) {
        proj_errno_reset(transformation.get());
        const PJ_COORD placed =
            proj_trans(transformation.get(), PJ_FWD, SystemCoordinate(axes, point.x, point.y));
        if (proj_errno(transformation.get()) != 0 || !std::isfinite(placed.v[0]) ||
            !std::isfinite(placed.v[1]))
            continue;
        const ProjObject operation(proj_trans_get_last_used_operation(transformation.get()));
        if (operation) AddOperations(used, {Describe(context.get(), operation.get())});
    }
    return used;
}

}  // namespace tarvik::catalog
