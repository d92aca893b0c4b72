// What the details pane shows of a selected item: only what is cheap and
// trustworthy.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "import/catalog/catalog.h"
#include "tests/import_catalog/catalog_test_support.h"

namespace tarvik::catalog {
namespace {

using testing::GdalFixtures;
using testing::SharedFixtures;
using namespace testing;

// Checks what ReadDetails reports for a set of fixture paths against a table of expected values.
// GoogleTest makes a separate test of each row in kCases; the test joins the row's fixture path
// and suffix, calls ReadDetails once and compares the result field by field. Text that does not
// apply is expected empty and other facts absent, so a row fixes what must be missing as well as
// what must be shown. The rows share one set of fixtures, so a test has to leave them unchanged.
struct DetailsCase {
    const char* name;
    // A pointer to member, not a path: the table is built before main runs, while SharedFixtures()
    // is first asked for the path inside a running test.
    QString GdalFixtures::*fixture;
    // Appended to the fixture's path as it stands, so it is empty or starts with a slash:
    // "/Transport/roads" names a class inside the geodatabase.
    const char* suffix;
    const char* kind;
    const char* format;
    const char* geometryType;
    // Absent and 0 differ: the empty shapefile must report 0, while a raster, a folder or a whole
    // geodatabase must report no count.
    std::optional<long long> featureCount;
    // Empty together with the code and the unit in rows that have no coordinate system.
    const char* coordinateSystem;
    const char* coordinateSystemCode;
    const char* coordinateSystemUnit;
    // Absent does not mean there are no features: the GeoJSON row expects 5 points and still no
    // extent.
    std::optional<Extent> extent;
    bool extentAsStored;
    // Columns, rows, then the two cell sizes as lengths of the step vectors: (10, 1) gives
    // sqrt(101), about 10.05. Sizes of 0 stand for a raster without cells on the ground.
    std::optional<RasterGrid> grid;
    // Last and defaulted, so that just the rows expecting true need to spell it out.
    bool noGeometry = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DetailsCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const DetailsCase& c, std::ostream* out) { *out << c.name; }

// dem.tif's cells: a column step of (10, 1) and a row step of (2, -10).
const RasterGrid kGeotiffGrid{kGeotiffColumns, kGeotiffRows, std::sqrt(10.0 * 10.0 + 1.0 * 1.0),
                              std::sqrt(2.0 * 2.0 + 10.0 * 10.0)};

// Copies kGeotiffGrid while it is being built, so that constant must stay above it in the file.
const DetailsCase kCases[] = {
    {"Shapefile", &GdalFixtures::shapefile, "", "Shapefile layer", "ESRI Shapefile", "Polygon", 3,
     "ETRS89 / UTM zone 32N", "EPSG:25832", "metre", kShapefileExtent, false, std::nullopt},
    // A file geodatabase's header keeps the largest extent the class ever
    // had: shown, but said to be what the file stores.
    {"FgdbFeatureClass", &GdalFixtures::fileGeodatabase, "/Transport/roads",
     "File geodatabase layer", "ESRI FileGDB", "Multi Line String", 1, "ETRS89 / UTM zone 33N",
     "EPSG:25833", "metre", kFgdbRoadsExtent, true, std::nullopt},
    {"FgdbTableClaimsNoExtent", &GdalFixtures::fileGeodatabase, "/owners", "File geodatabase layer",
     "ESRI FileGDB", "", 1, "", "", "", std::nullopt, false, std::nullopt, true},
    {"FgdbFeatureDataset", &GdalFixtures::fileGeodatabase, "/Transport", "Feature dataset",
     "ESRI FileGDB", "", std::nullopt, "ETRS89 / UTM zone 33N", "EPSG:25833", "metre", std::nullopt,
     false, std::nullopt},
    {"FileGeodatabase", &GdalFixtures::fileGeodatabase, "", "File geodatabase", "ESRI FileGDB", "",
     std::nullopt, "", "", "", std::nullopt, false, std::nullopt},
    // gpkg_contents may be stale: shown, but said to be what the file stores.
    {"GeopackageLayerShowsItsStoredExtent", &GdalFixtures::geopackage, "/parcels",
     "GeoPackage layer", "GeoPackage", "Polygon", 4, "WGS 84 / UTM zone 32N", "EPSG:32632", "metre",
     kParcelsStaleExtent, true, std::nullopt},
    {"Geopackage", &GdalFixtures::geopackage, "", "GeoPackage", "GeoPackage", "", std::nullopt, "",
     "", "", std::nullopt, false, std::nullopt},
    {"GeopackageTable", &GdalFixtures::geopackage, "/owners", "GeoPackage layer", "GeoPackage", "",
     1, "", "", "", std::nullopt, false, std::nullopt, true},
    {"GeopackageOfTablesOnly", &GdalFixtures::emptyGeopackage, "", "GeoPackage", "GeoPackage", "",
     std::nullopt, "", "", "", std::nullopt, false, std::nullopt, true},
    {"EmptyShapefileHasNoExtent", &GdalFixtures::emptyShapefile, "", "Shapefile layer",
     "ESRI Shapefile", "Polygon", 0, "ETRS89 / UTM zone 32N", "EPSG:25832", "metre", std::nullopt,
     false, std::nullopt},
    {"GeojsonInDegrees", &GdalFixtures::geojson, "", "GeoJSON layer", "GeoJSON", "Point", 5,
     "WGS 84", "EPSG:4326", "degree", std::nullopt, false, std::nullopt},
    {"Geotiff", &GdalFixtures::geotiff, "", "GeoTIFF raster", "GeoTIFF", "", std::nullopt,
     "WGS 84 / UTM zone 32N", "EPSG:32632", "metre", kGeotiffExtent, false, kGeotiffGrid},
    // The kind follows the format GDAL found, not the name.
    {"MisnamedGeotiff", &GdalFixtures::misnamedGeotiff, "", "GeoTIFF raster", "GeoTIFF", "",
     std::nullopt, "WGS 84 / UTM zone 32N", "EPSG:32632", "metre", kGeotiffExtent, false,
     kGeotiffGrid},
    {"PlainTiffHasASizeButNoCells", &GdalFixtures::plainTiff, "", "GeoTIFF raster", "GeoTIFF", "",
     std::nullopt, "", "", "", std::nullopt, false,
     RasterGrid{kPlainTiffColumns, kPlainTiffRows, 0, 0}, true},
    {"LayerFile", &GdalFixtures::lyrx, "", "Layer file", "Layer file (.lyrx)", "", std::nullopt, "",
     "", "", std::nullopt, false, std::nullopt},
    {"TextFile", &GdalFixtures::textFile, "", "File", "", "", std::nullopt, "", "", "",
     std::nullopt, false, std::nullopt},
    {"PlainFolder", &GdalFixtures::plainFolder, "", "Folder", "", "", std::nullopt, "", "", "",
     std::nullopt, false, std::nullopt},
};

class DetailsTest : public ::testing::TestWithParam<DetailsCase> {};

TEST_P(DetailsTest, ReadsCheapFacts) {
    const DetailsCase& c = GetParam();
    // The member pointer binds tighter than the plus: the path is picked first, then the suffix is
    // added.
    const Details details = ReadDetails(SharedFixtures().*c.fixture + QString::fromUtf8(c.suffix));
    // Expectations rather than assertions, so one run lists all the fields of a row that differ.
    EXPECT_EQ(details.kind, QString::fromUtf8(c.kind));
    EXPECT_EQ(details.format, QString::fromUtf8(c.format));
    EXPECT_EQ(details.geometryType, QString::fromUtf8(c.geometryType));
    // Compares optionals: an absent count does not equal a count of 0.
    EXPECT_EQ(details.featureCount, c.featureCount);
    EXPECT_EQ(details.coordinateSystem, QString::fromUtf8(c.coordinateSystem));
    EXPECT_EQ(details.coordinateSystemCode, QString::fromUtf8(c.coordinateSystemCode));
    EXPECT_EQ(details.coordinateSystemUnit, QString::fromUtf8(c.coordinateSystemUnit));
    EXPECT_EQ(details.extent, c.extent);
    EXPECT_EQ(details.extentAsStored, c.extentAsStored);
    EXPECT_EQ(details.grid, c.grid);
    EXPECT_EQ(details.noGeometry, c.noGeometry);
}

// The row's name becomes the end of the test's name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Items, DetailsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik::catalog
