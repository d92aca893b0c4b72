// The validity of a plain polygon, given to GEOS ring by ring, is what
// OGRGeometry::IsValid says of it; anything else still goes through OGR.

#include "check/polygon_validity.h"

#include <cpl_error.h>
#include <gtest/gtest.h>
#include <ogr_geometry.h>

#include <memory>
#include <string>

namespace tarvik::check {
namespace {

struct ValidityCase {
    const char* name;
    const char* wkt;
    bool valid;
};

constexpr ValidityCase kCases[] = {
    {"square", "POLYGON ((0 0,4 0,4 4,0 4,0 0))", true},
    {"square_clockwise", "POLYGON ((0 0,0 4,4 4,4 0,0 0))", true},
    {"repeated_vertex", "POLYGON ((0 0,4 0,4 0,4 4,0 4,0 0))", true},
    {"bow_tie", "POLYGON ((0 0,4 4,4 0,0 4,0 0))", false},
    {"spike", "POLYGON ((0 0,4 0,4 4,4 8,4 4,0 4,0 0))", false},
    {"ring_touching_itself", "POLYGON ((0 0,4 0,2 2,4 4,0 4,2 2,0 0))", false},
    {"hole_touching_shell_once", "POLYGON ((0 0,4 0,4 4,0 4,0 0),(0 0,2 1,1 2,0 0))", true},
    {"hole_inside", "POLYGON ((0 0,4 0,4 4,0 4,0 0),(1 1,2 1,2 2,1 1))", true},
    {"hole_outside", "POLYGON ((0 0,4 0,4 4,0 4,0 0),(5 5,6 5,6 6,5 5))", false},
    {"hole_crossing_shell", "POLYGON ((0 0,4 0,4 4,0 4,0 0),(3 1,5 1,5 2,3 1))", false},
    {"holes_overlapping",
     "POLYGON ((0 0,9 0,9 9,0 9,0 0),(1 1,5 1,5 5,1 5,1 1),(2 2,6 2,6 6,2 6,2 2))", false},
    {"crossing_by_a_hair", "POLYGON ((0 0,4 0,4 4,2.0000000001 -0.0000000001,0 4,0 0))", false},
    {"missing_a_hair", "POLYGON ((0 0,4 0,4 4,2 0.0000000001,0 4,0 0))", true},
    {"unclosed_ring", "POLYGON ((0 0,4 0,4 4,0 4))", false},
    {"too_few_vertices", "POLYGON ((0 0,4 0,0 0))", false},
    {"empty_hole", "POLYGON ((0 0,4 0,4 4,0 4,0 0),EMPTY)", true},
    {"with_z_bow_tie", "POLYGON Z ((0 0 1,4 4 1,4 0 1,0 4 1,0 0 1))", false},
    {"multipolygon_overlapping", "MULTIPOLYGON (((0 0,4 0,4 4,0 4,0 0)),((2 2,6 2,6 6,2 6,2 2)))",
     false},
    {"line", "LINESTRING (0 0,4 4)", true},
};

class PolygonValidityTest : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(PolygonValidityTest, IsWhatOgrSays) {
    const ValidityCase& row = GetParam();
    OGRGeometry* made = nullptr;
    ASSERT_EQ(OGRGeometryFactory::createFromWkt(row.wkt, nullptr, &made), OGRERR_NONE);
    const std::unique_ptr<OGRGeometry> geometry(made);
    CPLPushErrorHandler(CPLQuietErrorHandler);
    const bool ogr = geometry->IsValid();
    CPLPopErrorHandler();
    EXPECT_EQ(ogr, row.valid) << "the row's expectation is not OGR's";
    EXPECT_EQ(IsValidQuietly(*geometry), ogr);
}

INSTANTIATE_TEST_SUITE_P(Geometries, PolygonValidityTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik::check
