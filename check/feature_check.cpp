/*
 * Snaps a copy of a feature's geometry to the grid, vertex by vertex, and decides the worst thing
 * this does to it. CheckFeature makes the copy and hands it to SnapGeometry, which descends
 * through collections and polygons to points and curves. On the way VertexStats writes the vertex
 * figures straight into the FeatureCheck, while Shape gathers what the later tests need. Measures,
 * validity and outcome follow in that order and depend on the snapping being finished.
 */
#include "check/feature_check.h"

#include <ogr_api.h>

#include <cmath>
#include <memory>

#include "check/polygon_validity.h"

namespace tarvik::check {
namespace {

// Lives for one feature and refers to the caller's FeatureCheck, so the figures of all its parts
// add up in one place.
struct VertexStats {
    FeatureCheck& check;
    const CheckGrid& grid;
    bool keepVertices;
    // Below any real displacement, so that the first vertex sets `where` even if it does not move.
    double largestMove = -1;
    bool whereOutside = false;
};

// One vertex's figures added to `stats`.
void AddVertex(VertexStats& stats, Vertex before, Vertex after, bool moved, bool outside) {
    FeatureCheck& check = stats.check;
    ++check.vertices;
    // hypot's care for overflow costs more than the rest of a vertex's
    // check; a step's displacement is nowhere near overflowing.
    const double dx = after.x - before.x;
    const double dy = after.y - before.y;
    const double displacement = std::sqrt(dx * dx + dy * dy);
    // `moved` comes from the caller because a vertex can move in Z or M alone. It then counts as
    // moved with a displacement of 0, which lowers the mean.
    if (moved) {
        ++check.movedVertices;
        check.sumDisplacement += displacement;
        check.maxDisplacement = std::max(check.maxDisplacement, displacement);
    }
    // Displacements of 0, 0.3 and 0.2 put `where` on the first vertex, then on the second, where
    // it stays; between equal moves the earlier vertex wins. The first vertex outside takes the
    // place over for good, however far others move.
    if (outside) {
        ++check.outsideVertices;
        if (!stats.whereOutside) check.where = before;
        stats.whereOutside = true;
    } else if (!stats.whereOutside && displacement > stats.largestMove) {
        stats.largestMove = displacement;
        check.where = before;
    }
}

// One vertex snapped in place, its figures added to `stats`; returns its X
// and Y.
std::pair<SnappedValue, SnappedValue> SnapPoint(OGRPoint& point, bool single, VertexStats& stats,
                                                Vertex& after) {
    // `single` is true just for a feature that is itself a point; points inside a collection and
    // vertices of curves go through SnapVertexValue.
    const auto snap = single ? SnapPointValue : SnapVertexValue;
    FeatureCheck& check = stats.check;
    const Vertex before{point.getX(), point.getY()};
    std::array<SnappedValue, 4> snapped;
    snapped[0] = snap(point.getX(), Axis::X, stats.grid);
    snapped[1] = snap(point.getY(), Axis::Y, stats.grid);
    // A Z or M that the grid does not cover keeps its value and has no say in whether the vertex
    // moved or lies outside.
    const bool hasZ = point.Is3D() && stats.grid.z;
    const bool hasM = point.IsMeasured() && stats.grid.m;
    if (hasZ) snapped[2] = snap(point.getZ(), Axis::Z, stats.grid);
    if (hasM) snapped[3] = snap(point.getM(), Axis::M, stats.grid);
    bool outside = false;
    // The places of skipped axes were not filled above. A vertex outside on both X and Z counts
    // once in outsideVertices but marks both axes.
    for (std::size_t axis = 0; axis < 4; ++axis) {
        if (axis == 2 && !hasZ) continue;
        if (axis == 3 && !hasM) continue;
        if (snapped[axis].outside()) {
            outside = true;
            check.outsideAxes[axis] = true;
        }
        check.refusedByGdal = check.refusedByGdal || snapped[axis].refused;
    }
    // Has to come before the setters below, since Z and M are compared with what the point still
    // holds.
    const bool moved = snapped[0].value != before.x || snapped[1].value != before.y ||
                       (hasZ && snapped[2].value != point.getZ()) ||
                       (hasM && snapped[3].value != point.getM());
    point.setX(snapped[0].value);
    point.setY(snapped[1].value);
    if (hasZ) point.setZ(snapped[2].value);
    if (hasM) point.setM(snapped[3].value);
    after = {snapped[0].value, snapped[1].value};
    AddVertex(stats, before, after, moved, outside);
    return {snapped[0], snapped[1]};
}

// A vertex of a 2D line or ring snapped, as SnapPoint does without the
// copy through an OGRPoint: most of the time a vertex takes.
std::pair<SnappedValue, SnappedValue> SnapPlanarVertex(Vertex before, VertexStats& stats,
                                                       Vertex& after) {
    // Has to give the same X and Y figures as SnapPoint with `single` false; a change to the rules
    // there belongs here too.
    FeatureCheck& check = stats.check;
    const SnappedValue x = SnapVertexValue(before.x, Axis::X, stats.grid);
    const SnappedValue y = SnapVertexValue(before.y, Axis::Y, stats.grid);
    if (x.outside()) check.outsideAxes[0] = true;
    if (y.outside()) check.outsideAxes[1] = true;
    check.refusedByGdal = check.refusedByGdal || x.refused || y.refused;
    after = {x.value, y.value};
    AddVertex(stats, before, after, x.value != before.x || y.value != before.y,
              x.outside() || y.outside());
    return {x, y};
}

// Twice the signed area of a ring in whole steps, exact: zero only for a
// ring that GDAL reads back with no area.
struct StepArea {
    // The product of two step counts can need twice the bits of a long long.
    __int128 twice = 0;
    // False once an X or Y was refused; `twice` then means nothing, and SnapGeometry takes the
    // ring as having an area.
    bool exact = true;
};

// Snaps one line or ring in place; returns its exact area in steps.
StepArea SnapCurve(OGRSimpleCurve& curve, VertexStats& stats) {
    StepArea area;
    const int count = curve.getNumPoints();
    PartVertices part;
    Vertex previousBefore{};
    Vertex previousAfter{};
    long long previousX = 0;
    long long previousY = 0;
    long long firstX = 0;
    long long firstY = 0;
    OGRPoint point;
    const bool planar = !curve.Is3D() && !curve.IsMeasured();
    for (int i = 0; i < count; ++i) {
        // Read before setPoint below overwrites the vertex in the curve.
        const Vertex before{curve.getX(i), curve.getY(i)};
        Vertex after;
        if (!planar) curve.getPoint(i, &point);
        const auto [x, y] =
            planar ? SnapPlanarVertex(before, stats, after) : SnapPoint(point, false, stats, after);
        // The overload follows the curve's own dimensions, since setting a Z on a curve without
        // one would give it a Z.
        if (planar) {
            curve.setPoint(i, after.x, after.y);
        } else if (curve.Is3D() && curve.IsMeasured()) {
            curve.setPoint(i, point.getX(), point.getY(), point.getZ(), point.getM());
        } else if (curve.Is3D()) {
            curve.setPoint(i, point.getX(), point.getY(), point.getZ());
        } else {
            curve.setPointM(i, point.getX(), point.getY(), point.getM());
        }
        // With a step of 1, neighbours at 3.1 and 3.3 that both land on 3 count as one merge, and
        // three vertices landing together count as two. Vertices that were already equal when read
        // are not counted. Z and M are not compared.
        if (i > 0 && after == previousAfter && !(before == previousBefore)) {
            ++stats.check.mergedVertices;
        }
        // After a refused value the steps are taken as 0 for the rest of the curve, so no step
        // count of a refused value is converted.
        if (x.refused || y.refused) area.exact = false;
        const long long stepX = area.exact ? static_cast<long long>(x.steps) : 0;
        const long long stepY = area.exact ? static_cast<long long>(y.steps) : 0;
        if (i == 0) {
            firstX = stepX;
            firstY = stepY;
        } else {
            // The shoelace sum, in whole steps so that no rounding blurs a zero. The rectangle
            // (0,0), (2,0), (2,3), (0,3), (0,0) gives 0 + 6 + 6 + 0 = 12, twice its area of 6.
            area.twice +=
                static_cast<__int128>(previousX) * stepY - static_cast<__int128>(stepX) * previousY;
        }
        previousX = stepX;
        previousY = stepY;
        previousBefore = before;
        previousAfter = after;
        if (stats.keepVertices) {
            part.before.push_back(before);
            part.after.push_back(after);
        }
    }
    // The edge from the last vertex back to the first: 0 for a closed ring, and needed for one
    // that is not closed.
    area.twice +=
        static_cast<__int128>(previousX) * firstY - static_cast<__int128>(firstX) * previousY;
    if (stats.keepVertices) stats.check.parts.push_back(std::move(part));
    return area;
}

// Filled over the whole geometry, so one member of a collection can set a flag for the feature.
struct Shape {
    bool polygonal = false;
    bool linear = false;
    bool anyRingWithArea = false;
    bool anyLineCollapsed = false;
    double length = 0;  // of lines, or of rings: the perimeter
    int segments = 0;
};

// Declared ahead because SnapCollection and SnapGeometry call each other.
void SnapGeometry(OGRGeometry& geometry, bool top, VertexStats& stats, Shape& shape,
                  bool ring = false);

void SnapCollection(OGRGeometryCollection& collection, VertexStats& stats, Shape& shape) {
    for (OGRGeometry* member : collection) SnapGeometry(*member, false, stats, shape);
}

// OGR reports a linear ring as wkbLineString, so rings arrive in the same branch as lines and
// `ring` tells them apart. Flattening the type lets the Z and M variants share the branches.
void SnapGeometry(OGRGeometry& geometry, bool top, VertexStats& stats, Shape& shape, bool ring) {
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbPoint) {
        if (geometry.IsEmpty()) return;
        Vertex after;
        OGRPoint& point = *geometry.toPoint();
        const Vertex before{point.getX(), point.getY()};
        SnapPoint(point, top, stats, after);
        if (stats.keepVertices) stats.check.parts.push_back({{before}, {after}});
    } else if (type == wkbLineString) {
        OGRSimpleCurve& curve = *geometry.toSimpleCurve();
        // Measured first, since SnapCurve overwrites the curve.
        const double lengthBefore = curve.get_Length();
        const StepArea area = SnapCurve(curve, stats);
        shape.length += lengthBefore;
        shape.segments += std::max(0, curve.getNumPoints() - 1);
        // One line shrunk to nothing marks the whole feature as collapsed, while a polygonal
        // feature collapses when none of its rings keeps an area. A line that had no length to
        // begin with does not count.
        if (!ring && curve.getNumPoints() > 1 && lengthBefore > 0 && curve.get_Length() == 0) {
            shape.anyLineCollapsed = true;
        }
        if (ring && (!area.exact || area.twice != 0)) shape.anyRingWithArea = true;
    } else if (type == wkbPolygon || type == wkbTriangle) {
        shape.polygonal = true;
        for (OGRLinearRing* member : *geometry.toPolygon()) {
            SnapGeometry(*member, false, stats, shape, true);
        }
    } else if (type == wkbPolyhedralSurface || type == wkbTIN) {
        for (OGRPolygon* polygon : *geometry.toPolyhedralSurface()) {
            SnapGeometry(*polygon, false, stats, shape);
        }
    } else if (OGR_GT_IsSubClassOf(type, wkbGeometryCollection)) {
        SnapCollection(*geometry.toGeometryCollection(), stats, shape);
    }
    if (type == wkbLineString && !ring) shape.linear = true;
}

// Area for polygons, length for lines, as GDAL measures the geometry.
double Measure(const OGRGeometry& geometry, const Shape& shape) {
    // Polygons win in a mixed collection: its lines add nothing to the measure.
    if (shape.polygonal)
        return OGR_G_Area(OGRGeometry::ToHandle(const_cast<OGRGeometry*>(&geometry)));
    if (!shape.linear) return 0;
    const OGRwkbGeometryType type = wkbFlatten(geometry.getGeometryType());
    if (type == wkbLineString) return geometry.toLineString()->get_Length();
    if (type == wkbMultiLineString) return geometry.toMultiLineString()->get_Length();
    return 0;
}

}  // namespace

FeatureCheck CheckFeature(const OGRGeometry& geometry, const CheckGrid& grid, bool keepVertices) {
    FeatureCheck check;
    // Keeps the defaults: Unchanged, valid and all counts 0.
    if (geometry.IsEmpty()) return check;
    // GDAL writes a curve's vertices on the grid; its measures here are its
    // linear approximation's.
    std::unique_ptr<OGRGeometry> linear;
    // getLinearGeometry returns a new geometry that the caller owns.
    if (geometry.hasCurveGeometry()) linear.reset(geometry.getLinearGeometry());
    const OGRGeometry& before = linear ? *linear : geometry;
    // The snapping works in place, so it gets a copy and the geometry passed in stays as read.
    std::unique_ptr<OGRGeometry> after(before.clone());
    VertexStats stats{check, grid, keepVertices};
    Shape shape;
    SnapGeometry(*after, true, stats, shape);
    check.measureBefore = Measure(before, shape);
    check.measureAfter = Measure(*after, shape);
    // A scale of 1000 steps per unit gives a step of 0.001; the X scale stands for Y as well.
    const double step = 1 / grid.x.scale;

    if (shape.polygonal) {
        // GEOS's reason for an invalid geometry goes unsaid: the outcome says enough.
        check.validBefore = IsValidQuietly(before);
        // If no vertex moved, the second validity test would repeat the first.
        check.validAfter = check.movedVertices == 0 ? check.validBefore : IsValidQuietly(*after);
        // A shape read with no area (a bow tie) has nothing to lose.
        check.collapsed =
            check.movedVertices > 0 && check.measureBefore != 0 && !shape.anyRingWithArea;
    } else if (shape.linear) {
        check.collapsed = shape.anyLineCollapsed;
    }
    // The allowance grows with the shape. At a step of 0.001, a square with sides of 100 may
    // change its area by 0.0005 * 400 = 0.2, and a line of 10 segments its length by 0.01, half a
    // step for either end of a segment.
    const bool beyondRounding =
        shape.polygonal
            ? std::abs(check.measureAfter - check.measureBefore) > step / 2 * shape.length
            : shape.linear &&
                  std::abs(check.measureAfter - check.measureBefore) > step * shape.segments;

    // Tested from the worst down, so a feature to which several things happen counts under the
    // worst; if no test holds, the outcome stays Unchanged.
    if (check.outsideVertices > 0 || check.refusedByGdal) {
        check.outcome = Outcome::OutsideDomain;
    } else if (check.collapsed) {
        check.outcome = Outcome::Collapses;
    } else if (check.validBefore && !check.validAfter) {
        check.outcome = Outcome::BecomesInvalid;
    } else if (beyondRounding) {
        check.outcome = Outcome::ChangedBeyondRounding;
    } else if (check.movedVertices > 0) {
        check.outcome = Outcome::Moved;
    }
    return check;
}

// Relies on the enumerators of Outcome standing in order of badness. For equal checks it is false
// both ways round, which the worst list takes as a tie.
bool Worse(const FeatureCheck& a, const FeatureCheck& b) {
    if (a.outcome != b.outcome) return a.outcome > b.outcome;
    return a.maxDisplacement > b.maxDisplacement;
}

}  // namespace tarvik::check
