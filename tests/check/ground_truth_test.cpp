// Each generated feature written with the real ogr2ogr onto a grid and read
// back with GDAL: the check's stored vertices must be GDAL's, bit for bit,
// and what it says of the feature (refused, collapsed, invalid) must be
// what the written layer shows.

#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <QTemporaryDir>
#include <cmath>

#include "check/feature_check.h"
#include "tests/check/gdal_round_trip.h"

namespace tarvik::check {
namespace {

using testing::OpenVector;
using testing::PredictedVertices;
using testing::RunOgr2ogrWords;
using testing::SortedVertices;

// One grid for a whole run of the test. `scale` is steps per unit: 1000 gives steps of 0.001, 2
// gives steps of 0.5.
struct GridCase {
    const char* name;
    double origin;  // of X, Y, Z and M alike
    double scale;
};

// Scale 2 makes halves exact binary numbers, so GDAL's rounding of a half
// is what is tested, not a product that misses it.
void PrintTo(const GridCase& grid, std::ostream* out) { *out << grid.name; }

// The same shapes run on each grid. The 0.25 of the "halves" rows is 250 whole steps at scale 1000
// but 0.25 * 2 = 0.5 steps at scale 2, exactly the tie to be rounded. The origin of -400 repeats
// the thousandth grid with an offset to subtract.
constexpr GridCase kGrids[] = {
    {"thousandth_at_zero", 0, 1000},
    {"half_steps_at_zero", 0, 2},
    {"thousandth_at_minus_400", -400, 1000},
};

// A shape and its expected outcome. `name` also becomes the source layer and the target's file
// name, so it must be unique in the table and valid as both.
struct FeatureCase {
    const char* name;
    const char* wkt;
    Outcome atThousandth;  // on both grids of scale 1000
};

// Outcomes follow from rounding to steps of 0.001. In thin_sliver 0.0004 is 0.4 steps and rounds
// to 0, so every vertex lands on y = 0. In spike_onto_base the same rounding puts the notch on the
// bottom edge. The small square grows from a side of 0.0012 to 0.002, as 0.0004 goes to 0 and
// 0.0016 to 0.002. The value -0.0001 is -0.1 steps: a lone point there is merely moved, while a
// line is outside the domain.
constexpr FeatureCase kFeatures[] = {
    {"thin_sliver", "POLYGON ((0 0,0 0.0004,5 0.0001,10 0.0004,10 0,0 0))", Outcome::Collapses},
    {"spike_onto_base", "POLYGON ((0 0,10 0,10 1,5 0.0004,0 1,0 0))", Outcome::BecomesInvalid},
    {"small_square_between_steps",
     "POLYGON ((0.0004 0.0004,0.0016 0.0004,0.0016 0.0016,0.0004 0.0016,0.0004 0.0004))",
     Outcome::ChangedBeyondRounding},
    {"hole_a_fraction_of_a_step_from_shell",
     "POLYGON ((0 0,10 0,10 10,0 10,0 0),(1 1,1 9,9.9997 9,9.9997 1,1 1))",
     Outcome::BecomesInvalid},
    {"two_parts_a_fraction_apart",
     "MULTIPOLYGON (((0 0,1 0,1 1,0 1,0 0)),((1.0002 0,2 0,2 1,1.0002 1,1.0002 0)))",
     Outcome::BecomesInvalid},
    {"valid_square", "POLYGON ((1 1,3 1,3 3,1 3,1 1))", Outcome::Unchanged},
    {"bow_tie_already_invalid", "POLYGON ((0 0,2 2,2 0,0 2,0 0))", Outcome::Unchanged},
    {"near_duplicate_vertices", "LINESTRING (0 0,1 1,1.0001 1.0001,2 2)", Outcome::Moved},
    {"short_line_to_a_point", "LINESTRING (0.10001 0.10001,0.10002 0.10002)", Outcome::Collapses},
    {"point_half_a_step_off", "POINT (0.25 0.75)", Outcome::Unchanged},
    {"point_three_halves", "POINT (1.25 2.75)", Outcome::Unchanged},
    {"line_halves", "LINESTRING (0.25 0.75,1.25 2.75)", Outcome::Unchanged},
    {"multipoint_halves", "MULTIPOINT ((0.25 0.75),(1.75 3.25))", Outcome::Unchanged},
    {"line_z_negative_halves", "LINESTRING Z (1 1 -0.25,2 2 -1.75,3 3 0.75)",
     Outcome::OutsideDomain},
    {"point_half_a_step_below_origin", "POINT Z (-0.25 1 -0.25)", Outcome::OutsideDomain},
    {"point_z_negative_half", "POINT Z (1 1 -0.25)", Outcome::OutsideDomain},
    {"line_m", "LINESTRING M (1 1 0.25,2 2 1.0001)", Outcome::Moved},
    {"polygon_zm", "POLYGON ZM ((1 1 0.3 5.25,2 1 0.4 6.75,2 2 0.5 7.0001,1 1 0.3 5.25))",
     Outcome::Moved},
    {"point_a_part_of_a_step_below_origin", "POINT (-0.0001 5)", Outcome::Moved},
    {"line_a_part_of_a_step_below_origin", "LINESTRING (-0.0001 5,1 1)", Outcome::OutsideDomain},
    {"polygon_below_origin", "POLYGON ((-3 1,3 1,3 3,-3 3,-3 1))", Outcome::OutsideDomain},
    {"line_at_origin", "LINESTRING (0 0,1 1)", Outcome::Unchanged},
    {"past_the_normal_domain", "LINESTRING (3000000 1,3000001 2)", Outcome::Unchanged},
    {"past_high_precision", "LINESTRING (20000000000000 1,20000000000001 2)",
     Outcome::OutsideDomain},
};

// Gives all four axes the same settings, matching Shifted, which moves every axis by one origin.
// The third axis value is ten steps: 0.01 at scale 1000, 5 at scale 2.
CheckGrid GridOf(const GridCase& grid) {
    CheckGrid check;
    const AxisGrid axis{grid.origin, grid.scale, 10 / grid.scale};
    check.x = check.y = axis;
    check.z = check.m = axis;
    // The row past_the_normal_domain expects Unchanged with this set: 3000000 * 1000 is 3e9 steps,
    // more than 31 bits hold. The 2e16 steps of past_high_precision exceed even 2^53.
    check.highPrecision = true;
    check.accuracyText = QStringLiteral("test");
    return check;
}

// The caller owns the result. Text that does not parse gives null, which the callers dereference,
// so each row must hold valid WKT.
std::unique_ptr<OGRGeometry> FromWkt(const char* wkt) {
    OGRGeometry* geometry = nullptr;
    OGRGeometryFactory::createFromWkt(wkt, nullptr, &geometry);
    return std::unique_ptr<OGRGeometry>(geometry);
}

// A feature's geometry, every axis moved by the grid's origin, so that each grid sees
// the same shapes at the same place on its steps.
std::unique_ptr<OGRGeometry> Shifted(const char* wkt, double origin) {
    // With origin -400, 0.0004 becomes -399.9996, which is again 0.4 steps above the origin, apart
    // from rounding in the doubles.
    std::unique_ptr<OGRGeometry> geometry = FromWkt(wkt);
    if (origin != 0) {
        // The default visitor walks down polygons and collections to their rings, lines and
        // points. The using-declaration keeps the base's other `visit` overloads visible, which
        // the overrides here would hide.
        struct CurveShift : public OGRDefaultGeometryVisitor {
            double by;
            explicit CurveShift(double by) : by(by) {}
            using OGRDefaultGeometryVisitor::visit;
            void visit(OGRPoint* point) override {
                // Setting coordinates on an empty point would make it a real one.
                if (!point->IsEmpty()) Move(*point);
            }
            // Lines and rings are moved whole, without calling the base's walk over their points,
            // so no vertex is shifted twice.
            void visit(OGRLineString* line) override { Move(line); }
            void visit(OGRLinearRing* ring) override { Move(ring); }
            void Move(OGRPoint& point) const {
                point.setX(point.getX() + by);
                point.setY(point.getY() + by);
                // Setting Z or M on a point without it would add that dimension to the geometry.
                if (point.Is3D()) point.setZ(point.getZ() + by);
                if (point.IsMeasured()) point.setM(point.getM() + by);
            }
            void Move(OGRSimpleCurve* curve) const {
                // Runs over the closing vertex as well, so a ring's first and last points get the
                // same shift and it stays closed. getPoint fills a copy, hence the setPoint after
                // the move.
                for (int i = 0; i < curve->getNumPoints(); ++i) {
                    OGRPoint point;
                    curve->getPoint(i, &point);
                    Move(point);
                    curve->setPoint(i, &point);
                }
            }
        };
        CurveShift shift(origin);
        geometry->accept(&shift);
    }
    return geometry;
}

class GroundTruthTest : public ::testing::TestWithParam<GridCase> {};

// First writes every shape as its own layer of one GeoPackage, then takes the features one at a
// time: predict with CheckFeature, convert with ogr2ogr, read back and compare.
TEST_P(GroundTruthTest, StoredVerticesAndOutcomesAreGdals) {
    const GridCase gridCase = GetParam();
    const CheckGrid grid = GridOf(gridCase);
    // Must come before the first WriteGeopackageLayer, which looks its driver up by name.
    GDALAllRegister();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.filePath(QStringLiteral("corpus.gpkg"));
    std::vector<std::unique_ptr<OGRGeometry>> geometries;
    for (const FeatureCase& feature : kFeatures) {
        geometries.push_back(Shifted(feature.wkt, gridCase.origin));
        char* wkt = nullptr;
        // The ISO variant spells out Z and M, so measured shapes keep their M on the way into the
        // source file.
        geometries.back()->exportToWkt(&wkt, wkbVariantIso);
        testing::WriteGeopackageLayer(source, feature.name, {wkt});
        CPLFree(wkt);
    }
    // Built from the same grid that CheckFeature gets, so both sides work to the same settings.
    const QString options = LayerOptionsOnGrid(AnalysisFigures{}, grid);
    for (std::size_t i = 0; i < std::size(kFeatures); ++i) {
        const FeatureCase& feature = kFeatures[i];
        SCOPED_TRACE(feature.name);
        const OGRGeometry& geometry = *geometries[i];
        const FeatureCheck check = CheckFeature(geometry, grid, true);
        // On the scale 2 grid no outcome is listed; there the check is held to what GDAL stored.
        if (gridCase.scale == 1000) {
            EXPECT_EQ(check.outcome, feature.atThousandth);
        }
        // A separate target for each feature keeps one refused conversion from affecting the next.
        const QString target =
            folder.filePath(QStringLiteral("%1.gdb").arg(QLatin1String(feature.name)));
        const testing::Ogr2ogrResult written =
            RunOgr2ogrWords(target, source, QLatin1String(feature.name), options);
        // A refused feature has no stored layer to read, so the failed exit and the outcome are
        // compared and the rest is skipped.
        if (check.refusedByGdal) {
            EXPECT_NE(written.exitCode, 0) << "GDAL wrote what the check says it refuses";
            EXPECT_EQ(check.outcome, Outcome::OutsideDomain);
            continue;
        }
        // An ASSERT here ends the test for this grid, so the features after it are not tried.
        ASSERT_EQ(written.exitCode, 0) << written.errors;
        testing::DatasetHolder stored = OpenVector(target);
        ASSERT_TRUE(stored);
        OGRLayer* layer = stored->GetLayerByName(feature.name);
        ASSERT_NE(layer, nullptr);
        // Declared after `stored`, so the feature is destroyed before its dataset closes; `back`
        // points into it.
        std::unique_ptr<OGRFeature> read(layer->GetNextFeature());
        ASSERT_TRUE(read && read->GetGeometryRef());
        const OGRGeometry& back = *read->GetGeometryRef();

        const auto expected = SortedVertices(back);
        const auto predicted = PredictedVertices(geometry, grid);
        EXPECT_TRUE(testing::SameBits(predicted, expected))
            << "predicted " << testing::VerticesText(predicted) << "\nstored    "
            << testing::VerticesText(expected);
        // PredictedVertices snaps by itself, so CheckFeature's own result needs a second
        // comparison. Repeats count: near_duplicate_vertices must give four vertices at scale
        // 1000, with (1, 1) twice.
        std::vector<Vertex> predictedXy;
        for (const PartVertices& part : check.parts) {
            predictedXy.insert(predictedXy.end(), part.after.begin(), part.after.end());
        }
        std::vector<Vertex> storedXy;
        // `expected` is in bit-pattern order, so its X and Y are sorted again by value, as the
        // prediction is.
        for (const auto& vertex : expected) storedXy.push_back({vertex.x, vertex.y});
        const auto byXy = [](const Vertex& a, const Vertex& b) {
            return std::tie(a.x, a.y) < std::tie(b.x, b.y);
        };
        std::sort(predictedXy.begin(), predictedXy.end(), byXy);
        std::sort(storedXy.begin(), storedXy.end(), byXy);
        EXPECT_EQ(predictedXy, storedXy);

        // A multipolygon is a collection to GDAL, not a surface, so it is named separately.
        const bool polygonal = OGR_GT_IsSurface(wkbFlatten(geometry.getGeometryType())) ||
                               wkbFlatten(geometry.getGeometryType()) == wkbMultiPolygon;
        if (polygonal) {
            // Zero area alone does not prove a collapse: the two halves of bow_tie_already_invalid
            // have opposite signs, -4 and +4 in the cross products, and cancel even before
            // snapping.
            const double area = OGR_G_Area(OGRGeometry::ToHandle(const_cast<OGRGeometry*>(&back)));
            // A shape read with no area has nothing to lose.
            const bool gdalCollapsed = (back.IsEmpty() || area == 0) && check.measureBefore != 0;
            EXPECT_EQ(check.collapsed, gdalCollapsed) << "area read back " << area;
            // IsValid reports why a shape is invalid as a GDAL error, which is expected here. The
            // check in between must stay an EXPECT, since an ASSERT would return before the
            // handler is popped.
            CPLPushErrorHandler(CPLQuietErrorHandler);
            EXPECT_EQ(check.validAfter, back.IsValid());
            CPLPopErrorHandler();
        }
        // Reached by features GDAL did write, so this tests the outcome against the axis flags in
        // both directions, apart from refusal.
        const bool outsideOnGrid = std::any_of(check.outsideAxes.begin(), check.outsideAxes.end(),
                                               [](bool axis) { return axis; });
        EXPECT_EQ(check.outcome == Outcome::OutsideDomain, outsideOnGrid);
    }
}

// The grid's name becomes part of the test's name, so it must be unique and hold just letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Grids, GroundTruthTest, ::testing::ValuesIn(kGrids),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik::check
