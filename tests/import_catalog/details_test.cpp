// What the details pane shows of a selected item: only what is cheap and
// trustworthy.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "import/catalog/catalog.h"
#include "tests/import_catalog/catalog_test_support.h"

namespace tarvik::catalog {
namespace {

using testing::GdalFixtures;
using testing::SharedFixtures;
using namespace testing;

struct DetailsCase {
    const char* name;
    QString GdalFixtures::*fixture;
    const char* suffix;
    const char* kind;
    const char* format;
    const char* geometryType;
    std::optional<long long> featureCount;
    const char* coordinateSystem;
    std::optional<Extent> extent;
};

void PrintTo(const DetailsCase& c, std::ostream* out) { *out << c.name; }

const DetailsCase kCases[] = {
    {"Shapefile", &GdalFixtures::shapefile, "", "Shapefile layer", "ESRI Shapefile", "Polygon", 3,
     "ETRS89 / UTM zone 32N", kShapefileExtent},
    // A file geodatabase's header keeps the largest extent the class ever
    // had, so it is not shown either.
    {"FgdbFeatureClass", &GdalFixtures::fileGeodatabase, "/Transport/roads", "Feature class",
     "ESRI FileGDB", "Multi Line String", 1, "ETRS89 / UTM zone 33N", std::nullopt},
    {"FgdbTableClaimsNoExtent", &GdalFixtures::fileGeodatabase, "/owners", "Table", "ESRI FileGDB",
     "", 1, "", std::nullopt},
    {"FgdbFeatureDataset", &GdalFixtures::fileGeodatabase, "/Transport", "Feature dataset",
     "ESRI FileGDB", "", std::nullopt, "ETRS89 / UTM zone 33N", std::nullopt},
    {"FileGeodatabase", &GdalFixtures::fileGeodatabase, "", "File geodatabase", "ESRI FileGDB", "",
     std::nullopt, "", std::nullopt},
    // gpkg_contents may be stale, so it is not shown.
    {"GeopackageLayerShowsNoHeaderExtent", &GdalFixtures::geopackage, "/parcels", "Feature class",
     "GeoPackage", "Polygon", 4, "WGS 84 / UTM zone 32N", std::nullopt},
    {"EmptyShapefileHasNoExtent", &GdalFixtures::emptyShapefile, "", "Shapefile layer",
     "ESRI Shapefile", "Polygon", 0, "ETRS89 / UTM zone 32N", std::nullopt},
    {"Geotiff", &GdalFixtures::geotiff, "", "Raster", "GeoTIFF", "", std::nullopt,
     "WGS 84 / UTM zone 32N", kGeotiffExtent},
    {"LayerFile", &GdalFixtures::lyrx, "", "Layer file", "ArcGIS Pro layer file", "", std::nullopt,
     "", std::nullopt},
    {"TextFile", &GdalFixtures::textFile, "", "File", "", "", std::nullopt, "", std::nullopt},
    {"PlainFolder", &GdalFixtures::plainFolder, "", "Folder", "", "", std::nullopt, "",
     std::nullopt},
};

class DetailsTest : public ::testing::TestWithParam<DetailsCase> {};

TEST_P(DetailsTest, ReadsCheapFacts) {
    const DetailsCase& c = GetParam();
    const Details details = ReadDetails(SharedFixtures().*c.fixture + QString::fromUtf8(c.suffix));
    EXPECT_EQ(details.kind, QString::fromUtf8(c.kind));
    EXPECT_EQ(details.format, QString::fromUtf8(c.format));
    EXPECT_EQ(details.geometryType, QString::fromUtf8(c.geometryType));
    EXPECT_EQ(details.featureCount, c.featureCount);
    EXPECT_EQ(details.coordinateSystem, QString::fromUtf8(c.coordinateSystem));
    EXPECT_EQ(details.extent, c.extent);
}

INSTANTIATE_TEST_SUITE_P(Items, DetailsTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik::catalog
