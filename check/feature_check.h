#pragma once

// What storing one feature on a grid does to it: every vertex snapped as
// GDAL writes it (see check_grid.h), and the geometry GDAL would read back
// compared with the one read.

#include <ogr_geometry.h>

#include <vector>

#include "check/check_grid.h"

namespace tarvik::check {

// The worst that happens to a feature; each feature counts under one, the
// later the worse.
enum class Outcome {
    Unchanged,              // every vertex already on the grid
    Moved,                  // vertices move, nothing more
    ChangedBeyondRounding,  // area (or length) changes by more than half a step times the perimeter
    BecomesInvalid,         // valid before, invalid after, its area not zero
    Collapses,              // a line to one point, a polygon to zero area, anything to nothing
    OutsideDomain,          // a vertex below the origin or past the step limit on any axis
};

struct Vertex {
    double x = 0;
    double y = 0;
    bool operator==(const Vertex&) const = default;
};

// One line or ring, before and after, vertex for vertex in the order read.
struct PartVertices {
    std::vector<Vertex> before;
    std::vector<Vertex> after;
};

struct FeatureCheck {
    Outcome outcome = Outcome::Unchanged;
    long long vertices = 0;
    long long movedVertices = 0;
    double maxDisplacement = 0;  // in the X and Y plane
    double sumDisplacement = 0;
    long long mergedVertices = 0;          // consecutive vertices snapped onto the one before
    long long outsideVertices = 0;         // on any axis
    std::array<bool, 4> outsideAxes = {};  // by Axis
    bool refusedByGdal = false;            // ogr2ogr would abort the write on this feature
    bool validBefore = true;
    bool validAfter = true;
    bool collapsed = false;
    // Area for polygons, length for lines; zero for points.
    double measureBefore = 0;
    double measureAfter = 0;
    // Where: the first vertex outside the domain, else the vertex that
    // moved the most, else the first vertex.
    Vertex where;
    // Filled only when asked (for the worst features), so that checking
    // keeps memory flat.
    std::vector<PartVertices> parts;
};

// An empty geometry collapses to nothing only when it had vertices; one
// read empty is Unchanged. Curves are checked as GDAL writes their
// vertices (their linear approximation's measures).
FeatureCheck CheckFeature(const OGRGeometry& geometry, const CheckGrid& grid, bool keepVertices);

// Which of two is the worse, for the list of worst features: the outcome,
// then the largest displacement.
bool Worse(const FeatureCheck& a, const FeatureCheck& b);

}  // namespace tarvik::check
