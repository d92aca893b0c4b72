// Data read into another coordinate system: the extent of every vertex
// transformed, as ogr2ogr -t_srs writes them, never a box's corners.

#include <gdal_priv.h>
#include <gtest/gtest.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "tests/import_catalog/planned_system.h"
#include "tests/support/fixture_writing.h"
#include "tests/support/union_fixtures.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::CreateVectorDataset;
using testing::EllipseWkt;
using testing::FailFixture;
using testing::LocalPath;
using testing::PlannedSystem;
using testing::WriteWktLayer;

// Checks ReadDatasetExtent with a target system against what GDAL's own tools produce from the
// same data. Most tests write a small dataset into the fixture's temporary folder, read its extent
// in the target, and compare it with the output of ogr2ogr or gdalwarp, or with known numbers.
// Both tools run as separate processes, so they must be installed where QProcess finds them. Other
// tests cover data that needs no transformation, a vertex the target cannot show, and a cancelled
// read.
const Progress kNoProgress = [](double) { return true; };

// The extent of what the real ogr2ogr writes into `target`, read from its
// output's geometries.
Extent Ogr2ogrExtent(const QString& source, const QString& target, const QString& folder,
                     const QStringList& layers = {}) {
    const QString output = folder + u"/ogr2ogr_output.fgb"_s;
    // The output has the same name on each call, and the container test calls this twice in one
    // folder, so the earlier result must go first.
    QFile::remove(output);
    QProcess ogr2ogr;
    // Layer names after the source restrict the conversion to those layers; an empty list converts
    // the whole source.
    ogr2ogr.start(
        u"ogr2ogr"_s,
        QStringList{u"-f"_s, u"FlatGeobuf"_s, u"-t_srs"_s, target, output, source} + layers);
    // waitForFinished also returns false when the program could not be started, so a missing
    // ogr2ogr ends here as a fixture failure rather than as a wrong extent.
    if (!ogr2ogr.waitForFinished(30000) || ogr2ogr.exitCode() != 0)
        FailFixture("ogr2ogr: " + ogr2ogr.readAllStandardError().toStdString());
    GDALDatasetUniquePtr written(GDALDataset::Open(LocalPath(output).c_str(), GDAL_OF_VECTOR));
    if (!written) FailFixture("open " + LocalPath(output));
    // A new envelope is empty, and the first merge gives it that feature's bounds.
    OGREnvelope extent;
    // Only the output's first layer is read, so a source with several layers has to be narrowed
    // through `layers`. Each feature needs a geometry, as its envelope is taken directly.
    for (const auto& feature : *written->GetLayer(0)) {
        OGREnvelope part;
        feature->GetGeometryRef()->getEnvelope(&part);
        extent.Merge(part);
    }
    return {extent.MinX, extent.MinY, extent.MaxX, extent.MaxY};
}

// Compares side by side, so a failure shows which side is off. The tolerance is in the unit of the
// extents: metres for UTM, degrees for EPSG:4326.
void ExpectSameExtent(const Extent& ours, const Extent& reference, double tolerance) {
    EXPECT_NEAR(ours.minX, reference.minX, tolerance);
    EXPECT_NEAR(ours.minY, reference.minY, tolerance);
    EXPECT_NEAR(ours.maxX, reference.maxX, tolerance);
    EXPECT_NEAR(ours.maxY, reference.maxY, tolerance);
}

class ReprojectionTest : public ::testing::Test {
  protected:
    // A fatal failure here keeps the test body from running, so no test works with a folder that
    // could not be made.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    QString Path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir folder_;
};

// One dataset to write and the system to read it in. The driver is GDAL's short name and the
// geometries are WKT in the source system. Source and target must be authority codes such as
// EPSG:4267, because the test compares these strings with the authorities it reads back.
struct VertexCase {
    const char* name;
    const char* driver;
    const char* file;
    const char* source;  // the data's system
    std::vector<std::string> geometries;
    const char* target;
    double tolerance;  // in the target's unit: what PROJ's arithmetic may change
};

// clang-format off
const VertexCase kVertexCases[] = {
    // North Carolina's size in NAD27 degrees, into the UTM zone of New York.
    {"nad27_into_utm_18n", "ESRI Shapefile", "counties.shp", "EPSG:4267",
     {EllipseWkt(-79.9, 35.2, 4.4, 1.35, 360), EllipseWkt(-76.2, 35.9, 0.8, 0.4, 90)}, "EPSG:32618", 1e-6},
    // A line across the antimeridian in the Pacific's Mercator: the longitudes on both sides.
    {"across_the_antimeridian", "GPKG", "pacific.gpkg", "EPSG:3832",
     {"LINESTRING(2900000 -1900000,3200000 -2000000,3500000 -2100000)", "POINT(3100000 -1000000)"}, "EPSG:4326", 1e-9},
    // Near the North Pole into the polar stereographic system of the Arctic.
    {"near_the_north_pole", "GeoJSON", "arctic.geojson", "EPSG:4326",
     {EllipseWkt(20, 87.5, 120, 2.3, 180), "POINT(-179.5 89.9)"}, "EPSG:3413", 1e-6},
};
// clang-format on

class VertexExtent : public ReprojectionTest, public ::testing::WithParamInterface<VertexCase> {};

TEST_P(VertexExtent, EqualsTheExtentOfWhatOgr2ogrWrites) {
    const VertexCase& row = GetParam();
    const QString path = Path(row.file);
    WriteWktLayer(row.driver, path, row.source, row.geometries);
    const CoordinateSystem target = PlannedSystem(QString::fromLatin1(row.target));

    // The system passed here makes the read transform the data; without it the extent comes back
    // in the data's own system.
    const std::optional<DatasetExtent> read = ReadDatasetExtent(path, kNoProgress, target);
    ASSERT_TRUE(read);
    ExpectSameExtent(read->extent,
                     Ogr2ogrExtent(path, QString::fromLatin1(row.target), folder_.path()),
                     row.tolerance);
    ASSERT_TRUE(read->system);
    EXPECT_EQ(read->system->authority, QString::fromLatin1(row.target));
    // The source system is listed once, however many geometries were transformed from it.
    ASSERT_EQ(read->reprojectedFrom.size(), 1u);
    EXPECT_EQ(read->reprojectedFrom.front().authority, QString::fromLatin1(row.source));
}

// The case's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Data, VertexExtent, ::testing::ValuesIn(kVertexCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReprojectionTest, TheBoxOfTheDataWouldOvershootWhereTheVerticesDoNot) {
    // The NAD27 case again: its box, transformed with densified edges,
    // reaches further south than any vertex does: the box's corners are no
    // data.
    const QString path = Path("counties.shp");
    WriteWktLayer("ESRI Shapefile", path, "EPSG:4267", {EllipseWkt(-79.9, 35.2, 4.4, 1.35, 360)});
    const std::optional<DatasetExtent> own = ReadDatasetExtent(path, kNoProgress);
    const std::optional<DatasetExtent> utm =
        ReadDatasetExtent(path, kNoProgress, PlannedSystem(u"EPSG:32618"_s));
    ASSERT_TRUE(own && utm);
    OGRSpatialReference nad27, utm18;
    nad27.importFromEPSG(4267);
    utm18.importFromEPSG(32618);
    // EPSG defines 4267 with latitude first. Without this order the longitudes passed as x below
    // would be taken for latitudes.
    nad27.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    utm18.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&nad27, &utm18));
    // Parallels curve northward away from the zone's central meridian at 75 W, so the box's
    // southern edge lies lowest towards its eastern end, where the ellipse has no vertex. The last
    // argument, 21, is the number of points added along each edge, so that this curve is followed.
    OGREnvelope box;
    ASSERT_TRUE(transform->TransformBounds(own->extent.minX, own->extent.minY, own->extent.maxX,
                                           own->extent.maxY, &box.MinX, &box.MinY, &box.MaxX,
                                           &box.MaxY, 21));
    // The margin is 1000 metres, far beyond rounding, so the test fails if the extent is ever
    // taken from the transformed box.
    EXPECT_LT(box.MinY, utm->extent.minY - 1000);
}

TEST_F(ReprojectionTest, DataInTheTargetOrWithoutASystemAreReadAsTheyAre) {
    const QString utmPath = Path("tracts.gpkg");
    WriteWktLayer("GPKG", utmPath, "EPSG:32618",
                  {"LINESTRING(583000.5 4506000.25,590000 4512000.75)"});
    const std::optional<DatasetExtent> read =
        ReadDatasetExtent(utmPath, kNoProgress, PlannedSystem(u"EPSG:32618"_s));
    ASSERT_TRUE(read);
    // The comparison is exact, which holds only if the coordinates skip the transformation. The
    // fractions .5, .25 and .75 have exact binary forms, so storing them loses nothing.
    EXPECT_EQ(read->extent, (Extent{583000.5, 4506000.25, 590000, 4512000.75}));
    EXPECT_TRUE(read->reprojectedFrom.empty());
}

TEST_F(ReprojectionTest, AContainerOfTwoSystemsIsPlannedInItsFirstLayersAndSaysSo) {
    const testing::UnionFixtures fixtures = testing::MakeUnionFixtures(folder_.path());
    for (const QString& container : {fixtures.mixedGeopackage, fixtures.mixedGeodatabase}) {
        SCOPED_TRACE(container.toStdString());
        // No target is given, so the first layer's system, EPSG:32618, becomes the target, and
        // only the layer in EPSG:4267 counts as reprojected.
        const std::optional<DatasetExtent> read = ReadDatasetExtent(container, kNoProgress);
        ASSERT_TRUE(read);
        ASSERT_TRUE(read->system);
        EXPECT_EQ(read->system->authority, u"EPSG:32618"_s);
        ASSERT_EQ(read->reprojectedFrom.size(), 1u);
        EXPECT_EQ(read->reprojectedFrom.front().authority, u"EPSG:4267"_s);
        // The tracts as they are, the wells as ogr2ogr writes them in UTM 18N.
        const Extent wells =
            Ogr2ogrExtent(container, u"EPSG:32618"_s, folder_.path(), {u"wells"_s});
        const Extent& tracts = testing::kTractsExtent;
        // The expected box is the union of both layers, side by side the smaller minimum and the
        // larger maximum. The tolerance is there for the wells, whose coordinates come out of two
        // separate transformations.
        ExpectSameExtent(read->extent,
                         {std::min(tracts.minX, wells.minX), std::min(tracts.minY, wells.minY),
                          std::max(tracts.maxX, wells.maxX), std::max(tracts.maxY, wells.maxY)},
                         1e-6);
    }
}

TEST_F(ReprojectionTest, ZAndMComeThroughTheTransformationBesideTheExtent) {
    const QString path = Path("wells.gpkg");
    // The first point holds the lower height and measure and the second the higher ones, so each
    // range must draw on both points.
    WriteWktLayer("GPKG", path, "EPSG:4267",
                  {"POINT ZM (-79 35 -150000 0.25)", "POINT ZM (-78 36 8000 1.5)"});
    const std::optional<DatasetExtent> read =
        ReadDatasetExtent(path, kNoProgress, PlannedSystem(u"EPSG:32618"_s));
    ASSERT_TRUE(read);
    // Shows that a transformation took place; without it the ranges below would match even if the
    // data were read as they are.
    ASSERT_EQ(read->reprojectedFrom.size(), 1u);
    // A horizontal transformation leaves heights and measures as they are.
    EXPECT_EQ(read->ranges.z, (ValueRange{-150000, 8000}));
    EXPECT_EQ(read->ranges.m, (ValueRange{0.25, 1.5}));
}

TEST_F(ReprojectionTest, AVertexWithNoPlaceInTheTargetNamesTheDataAndBothSystems) {
    const QString path = Path("south.geojson");
    // Features are counted from 0, so the point at 30 S, the second one, is the feature 1 of the
    // message. The first point lies at 60 N, in sight, and must not be blamed.
    WriteWktLayer("GeoJSON", path, "EPSG:4326", {"POINT(10 60)", "POINT(10 -30)"});
    // Seen from above the North Pole, the southern hemisphere is out of sight.
    const CoordinateSystem ortho =
        PlannedSystem(u"+proj=ortho +lat_0=90 +lon_0=0 +datum=WGS84 +units=m +no_defs"_s);
    try {
        ReadDatasetExtent(path, kNoProgress, ortho);
        ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
        // The number is checked as well as the text, so the failure can be told from other read
        // failures without parsing its message.
        EXPECT_EQ(failure.number(), failure_number::kCannotReproject);
        EXPECT_EQ(failure.description(),
                  u"Cannot reproject "_s + path + u" from WGS 84 (EPSG:4326) into "_s +
                      CoordinateSystemName(ortho) +
                      u": feature 1 has a vertex with no place in the target system"_s);
    }
}

TEST_F(ReprojectionTest, ARastersFootprintIsBoundedAsGdalwarpBoundsIt) {
    const QString path = Path("dem.tif");
    {
        // The dataset is closed at the end of this block, which writes the file out completely
        // before it is read below.
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
        GDALDatasetUniquePtr raster(
            driver->Create(LocalPath(path).c_str(), 200, 100, 1, GDT_Byte, nullptr));
        ASSERT_TRUE(raster);
        // Origin at 80 W, 36 N with cells of 0.02 degrees: 200 columns reach 76 W and 100 rows
        // reach 34 N. The row step is negative because rows run southward.
        double geoTransform[6] = {-80.0, 0.02, 0, 36.0, 0, -0.02};
        raster->SetGeoTransform(geoTransform);
        OGRSpatialReference nad27;
        nad27.importFromEPSG(4267);
        raster->SetSpatialRef(&nad27);
    }
    const std::optional<DatasetExtent> read =
        ReadDatasetExtent(path, kNoProgress, PlannedSystem(u"EPSG:32618"_s));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->reprojectedFrom.size(), 1u);
    // The footprint lies in one transformation's area.
    ASSERT_EQ(read->operations.size(), 1u);
    // A ballpark operation leaves out the datum shift, which would put the footprint off from
    // NAD27 to WGS 84.
    EXPECT_FALSE(read->operations.front().ballpark);

    const QString warped = Path("warped.tif");
    QProcess gdalwarp;
    gdalwarp.start(u"gdalwarp"_s, {u"-q"_s, u"-t_srs"_s, u"EPSG:32618"_s, path, warped});
    ASSERT_TRUE(gdalwarp.waitForFinished(30000));
    ASSERT_EQ(gdalwarp.exitCode(), 0) << gdalwarp.readAllStandardError().toStdString();
    GDALDatasetUniquePtr output(GDALDataset::Open(LocalPath(warped).c_str(), GDAL_OF_RASTER));
    ASSERT_TRUE(output);
    double g[6];
    ASSERT_EQ(output->GetGeoTransform(g), CE_None);
    // The origin is the top left corner and g[5] is negative, so the lower bound is the origin's y
    // plus the row step times the rows.
    const Extent bounds{g[0], g[3] + g[5] * output->GetRasterYSize(),
                        g[0] + g[1] * output->GetRasterXSize(), g[3]};
    // gdalwarp rounds its grid out to whole cells of its own size.
    ExpectSameExtent(read->extent, bounds, std::abs(g[1]) * 1.01);
}

TEST_F(ReprojectionTest, CancelDuringTheTransformationGivesNothing) {
    const QString path = Path("many.shp");
    std::vector<std::string> points;
    // The points run from -80 to -79.5001 in steps of 0.0001 degrees. There are many of them so
    // that progress is reported before the read is over.
    for (int i = 0; i < 5000; ++i)
        points.push_back("POINT(" + std::to_string(-80 + i * 1e-4) + " 35)");
    WriteWktLayer("ESRI Shapefile", path, "EPSG:4267", points);
    int reports = 0;
    const Progress cancelAtOnce = [&](double) {
        ++reports;
        return false;
    };
    // A cancelled read returns an empty optional and does not throw.
    EXPECT_FALSE(ReadDatasetExtent(path, cancelAtOnce, PlannedSystem(u"EPSG:32618"_s)));
    // Without a report, the empty result would have some other cause than the cancel.
    EXPECT_GE(reports, 1);
}

}  // namespace
}  // namespace tarvik::catalog
