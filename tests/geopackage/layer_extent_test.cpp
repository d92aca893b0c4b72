// A GeoPackage layer's extent through the catalog: the blob reader's
// answer where it gives one, GDAL's scan where it leaves the layer to it.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <limits>
#include <string>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "tests/geopackage/geopackage_fixtures.h"

namespace tarvik::catalog {
namespace {

using namespace tarvik::testing;

class GeopackageLayerExtentTest : public ::testing::Test {
  protected:
    std::string file() const {
        return QDir(folder_.path()).filePath(QStringLiteral("data.gpkg")).toStdString();
    }
    DatasetExtent read(const char* layer) const {
        const std::optional<DatasetExtent> extent =
            ReadDatasetExtent(QString::fromStdString(file()) + u'/' + QString::fromUtf8(layer), {});
        if (!extent) throw std::runtime_error("cancelled");
        return *extent;
    }
    void expectGdals(const char* layer) const {
        const GdalScan gdal = ScanWithGdal(file(), layer);
        ASSERT_EQ(gdal.outcome, GdalScan::Outcome::Found);
        const DatasetExtent ours = read(layer);
        EXPECT_EQ(ours.extent, (Extent{gdal.minX, gdal.minY, gdal.maxX, gdal.maxY}));
        EXPECT_EQ(ours.ranges, gdal.ranges);
    }
    QTemporaryDir folder_;
};

// The header's box says 1 to 2 for every blob; only the WKB tells the truth,
// Z and M ranges included.
TEST_F(GeopackageLayerExtentTest, ExtentAndRangesComeFromTheWkb) {
    WriteGeopackage(file(),
                    {{"blocks", {"POINT ZM (0 0 0 0)", "POINT ZM (0 0 0 0)"}, wkbMultiPolygonZM}});
    PutBlob(file(), "blocks", 1,
            MakeBlob("MULTIPOLYGON ZM (((400000 5000000 10 1, 400100 5000000 12 2, "
                     "400100 5000100 11 3, 400000 5000000 10 1)))",
                     wkbNDR, wkbVariantIso, std::vector<double>{1, 2, 1, 2}));
    PutBlob(file(), "blocks", 2,
            MakeBlob("MULTIPOLYGON ZM (((399000 5000500 -5 7, 399001 5000500 -5 7, "
                     "399001 5000501 -5 7, 399000 5000500 -5 7)))",
                     wkbNDR, wkbVariantIso, std::vector<double>{1, 2, 1, 2}));
    const DatasetExtent ours = read("blocks");
    EXPECT_EQ(ours.extent, (Extent{399000, 5000000, 400100, 5000501}));
    EXPECT_EQ(ours.ranges.z, (ValueRange{-5, 12}));
    EXPECT_EQ(ours.ranges.m, (ValueRange{1, 7}));
    expectGdals("blocks");
}

// An arc's envelope reaches past its vertices: GDAL's scan gives it.
TEST_F(GeopackageLayerExtentTest, CurvesAreLeftToGdalsScan) {
    WriteGeopackage(file(),
                    {{"arcs",
                      {"CIRCULARSTRING (-0.8 0.6, 0.6 0.8, 0.8 -0.6)", "LINESTRING (-5 -5, -6 -6)"},
                      wkbUnknown}});
    expectGdals("arcs");
    EXPECT_EQ(read("arcs").extent.maxY, 1);  // the arc's top, between two vertices
}

// A view registered as a layer has no rowids to read in ranges.
TEST_F(GeopackageLayerExtentTest, ViewsAreLeftToGdalsScan) {
    WriteGeopackage(
        file(),
        {{"roads", {"LINESTRING (10 20, 30 40)", "LINESTRING (-5 0, 1 2)"}, wkbLineString}});
    RunSql(
        file(),
        "CREATE VIEW north AS SELECT fid, geom FROM roads WHERE fid = 1;"
        "INSERT INTO gpkg_contents (table_name, data_type, identifier, srs_id) "
        "VALUES ('north', 'features', 'north', 25832);"
        "INSERT INTO gpkg_geometry_columns VALUES ('north', 'geom', 'LINESTRING', 25832, 0, 0);");
    expectGdals("north");
    EXPECT_EQ(read("north").extent, (Extent{10, 20, 30, 40}));
}

// Feature 2's x at one of its two vertices made not finite.
struct NotFiniteCase {
    const char* name;
    int vertex;
    double x;
    const char* says;  // nullptr: GDAL's scan reads the layer
};

class GeopackageNotFiniteTest : public GeopackageLayerExtentTest,
                                public ::testing::WithParamInterface<NotFiniteCase> {};

TEST_P(GeopackageNotFiniteTest, EndsAsGdalsScanEnds) {
    WriteGeopackage(file(),
                    {{"lines", {"LINESTRING (0 0, 1 1)", "LINESTRING (2 2, 3 3)"}, wkbLineString}});
    Blob blob = MakeBlob("LINESTRING (2 2, 3 3)");
    const double x = GetParam().x;
    std::memcpy(blob.data() + kBlobHeader + 9 + 16 * std::size_t(GetParam().vertex), &x, 8);
    PutBlob(file(), "lines", 2, blob);
    if (GetParam().says == nullptr) {
        expectGdals("lines");
        return;
    }
    try {
        read("lines");
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_TRUE(failure.description().contains(QString::fromUtf8(GetParam().says)))
            << failure.description().toStdString();
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Coordinates, GeopackageNotFiniteTest,
    ::testing::Values(NotFiniteCase{"infinite", 1, kInfinity,
                                    "feature 2 has coordinates that are not finite"},
                      NotFiniteCase{"nan_at_the_first_vertex", 0, kNaN,
                                    "feature 2 has coordinates that are not finite"},
                      // GDAL's envelope of a line passes over a NaN after its first vertex.
                      NotFiniteCase{"nan_later", 1, kNaN, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik::catalog
