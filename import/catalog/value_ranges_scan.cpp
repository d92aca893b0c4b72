/*
 * Widens the running Z and M ranges by one geometry at a time. ValueRangesScan::add sends a
 * VertexVisitor through the geometry, which gathers that geometry's own Bounds, and merges them
 * into the stored ranges only once both have proved finite. A rejected geometry therefore leaves
 * no trace in the ranges.
 */
#include "import/catalog/value_ranges_scan.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tarvik::catalog {
namespace {

// The limits start inverted so that the first value sets both: 3, then -1, then 7 end as -1 to 7.
// A NaN loses both comparisons and would go unnoticed in them, hence the separate `finite` flag.
struct Bounds {
    double min = INFINITY;
    double max = -INFINITY;
    bool finite = true;
    bool any = false;

    void add(double value) {
        if (!std::isfinite(value)) finite = false;
        min = std::min(min, value);
        max = std::max(max, value);
        any = true;
    }
};

// GDAL's visitor walks parts and rings down to the curves; their vertices
// are read here without making a point of each.
class VertexVisitor : public OGRDefaultConstGeometryVisitor {
  public:
    VertexVisitor(bool z, bool m) : z_(z), m_(m) {}
    using OGRDefaultConstGeometryVisitor::visit;

    void visit(const OGRPoint* point) override {
        // An empty point has no vertex, and counting its stored ordinates would widen the range by
        // a value that is not in the data.
        if (point->IsEmpty()) return;
        if (z_) z.add(point->getZ());
        if (m_) m.add(point->getM());
    }
    void visit(const OGRLineString* curve) override { addCurve(*curve); }
    void visit(const OGRLinearRing* curve) override { addCurve(*curve); }
    void visit(const OGRCircularString* curve) override { addCurve(*curve); }

    Bounds z;
    Bounds m;

  private:
    void addCurve(const OGRSimpleCurve& curve) {
        for (int i = 0; i < curve.getNumPoints(); ++i) {
            if (z_) z.add(curve.getZ(i));
            if (m_) m.add(curve.getM(i));
        }
    }

    bool z_;
    bool m_;
};

void Merge(std::optional<ValueRange>& range, const Bounds& bounds) {
    // A geometry without vertices still holds the inverted infinite limits, which must not reach
    // the union.
    if (bounds.any) range = RangeUnion(range, ValueRange{bounds.min, bounds.max});
}

}  // namespace

bool ValueRangesScan::add(const OGRGeometry& geometry) {
    const bool z = geometry.Is3D();
    const bool m = geometry.IsMeasured();
    // Plain XY geometry has nothing to contribute and succeeds without a walk.
    if (!z && !m) return true;
    VertexVisitor visitor(z, m);
    geometry.accept(&visitor);
    // Both checks come before both merges: with good Z values and one NaN in M, neither range
    // changes.
    if (!visitor.z.finite || !visitor.m.finite) return false;
    Merge(ranges_.z, visitor.z);
    Merge(ranges_.m, visitor.m);
    return true;
}

}  // namespace tarvik::catalog
