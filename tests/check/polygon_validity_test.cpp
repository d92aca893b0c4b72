// The validity of a plain polygon, proved cheaply for a simple ring or given
// to GEOS ring by ring, is what OGRGeometry::IsValid says of it; anything
// else still goes through OGR.

#include "check/polygon_validity.h"

#include <cpl_error.h>
#include <gtest/gtest.h>
#include <ogr_geometry.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "check/simple_ring.h"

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
    {"vertex_on_far_segment", "POLYGON ((0 0,4 0,4 4,2 0,0 4,0 0))", false},
    {"neighbours_folding_back", "POLYGON ((0 0,4 0,2 0,2 4,0 0))", false},
    {"triangle", "POLYGON ((0 0,4 0,0 4,0 0))", true},
    {"comb_crossing_far_tooth",
     "POLYGON ((0 0,9 0,9 3,8 3,8 1,7 1,7 3,6 3,6 1,5 1,5 3,4 3,4 1,3 1,3 3,2 3,2 1,1 1,"
     "1 3,8.5 2,0 3,0 0))",
     false},
    {"comb", "POLYGON ((0 0,9 0,9 3,8 3,8 1,7 1,7 3,6 3,6 1,5 1,5 3,4 3,4 1,3 1,3 3,0 3,0 0))",
     true},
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

// The cheap test proves what it can, so that GEOS is spared for the rest.
TEST(SimpleRingTest, ProvesPlainRingsSimple) {
    std::vector<double> circle;
    for (int i = 0; i <= 38; ++i) {
        const double angle = 2 * M_PI * (i % 38) / 38;
        circle.push_back(1e6 + 100 * std::cos(angle));
        circle.push_back(-2e6 + 100 * std::sin(angle));
    }
    EXPECT_TRUE(CertainlySimpleRing(circle));
    EXPECT_TRUE(CertainlySimpleRing(std::vector<double>{0, 0, 4, 0, 4, 4, 0, 4, 0, 0}));
    EXPECT_FALSE(CertainlySimpleRing(std::vector<double>{0, 0, 4, 0, 4, 0, 4, 4, 0, 0}))
        << "a repeated vertex is left to GEOS";
    EXPECT_FALSE(CertainlySimpleRing(std::vector<double>{0, 0, 4, 4, 4, 0, 0, 4, 0, 0}));
}

// Rings of few vertices on a coarse lattice touch, fold and cross
// themselves in every way; whatever the cheap test proves simple, GEOS
// (through OGR) must find valid, and it must prove some.
TEST(SimpleRingTest, ProvesNoRingGeosRejects) {
    std::mt19937 random(28);
    std::uniform_int_distribution<int> lattice(0, 5);
    std::uniform_int_distribution<int> size(3, 8);
    int proved = 0;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    for (int ring = 0; ring < 20000; ++ring) {
        std::vector<double> xy;
        const int vertices = size(random);
        for (int i = 0; i < vertices; ++i) {
            // A third of a unit apart at most, so that rounding has its say.
            xy.push_back(lattice(random) + (ring % 3) / 3.0);
            xy.push_back(lattice(random) * 0.1 + 1e6);
        }
        xy.push_back(xy[0]);
        xy.push_back(xy[1]);
        if (!CertainlySimpleRing(xy)) continue;
        ++proved;
        OGRLinearRing linear;
        for (std::size_t i = 0; i < xy.size(); i += 2) linear.addPoint(xy[i], xy[i + 1]);
        OGRPolygon polygon;
        polygon.addRing(&linear);
        ASSERT_TRUE(polygon.IsValid()) << polygon.exportToWkt();
    }
    CPLPopErrorHandler();
    EXPECT_GT(proved, 1000);
}

INSTANTIATE_TEST_SUITE_P(Geometries, PolygonValidityTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik::check
