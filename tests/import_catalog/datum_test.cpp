// Data read across datums: which of PROJ's operations transformed them, and
// systems whose datum nobody defined, shown as such.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "import/catalog/catalog.h"
#include "tests/import_catalog/planned_system.h"
#include "tests/support/datum_fixtures.h"
#include "tests/support/fixture_writing.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::FailFixture;
using testing::LocalPath;
using testing::PlannedSystem;
using testing::WriteWktLayer;

const Progress kNoProgress = [](double) { return true; };

CoordinateSystem SystemOf(const QString& path) {
    const std::optional<DatasetExtent> read = ReadDatasetExtent(path, kNoProgress);
    if (!read || !read->system) FailFixture("no system in " + path.toStdString());
    return *read->system;
}

// The largest difference between two extents' bounds.
double LargestShift(const Extent& one, const Extent& other) {
    return std::max({std::abs(one.minX - other.minX), std::abs(one.minY - other.minY),
                     std::abs(one.maxX - other.maxX), std::abs(one.maxY - other.maxY)});
}

// The extent of what the real ogr2ogr writes into the system of `prj`.
Extent Ogr2ogrExtent(const QString& source, const QString& target, const QString& folder) {
    const QString output = folder + u"/ogr2ogr_output.fgb"_s;
    QFile::remove(output);
    QProcess ogr2ogr;
    ogr2ogr.start(u"ogr2ogr"_s, {u"-f"_s, u"FlatGeobuf"_s, u"-t_srs"_s, target, output, source});
    if (!ogr2ogr.waitForFinished(30000) || ogr2ogr.exitCode() != 0)
        FailFixture("ogr2ogr: " + ogr2ogr.readAllStandardError().toStdString());
    const std::optional<DatasetExtent> read = ReadDatasetExtent(output, kNoProgress);
    if (!read) FailFixture("read " + output.toStdString());
    return read->extent;
}

class DatumTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        fixtures_ = testing::MakeDatumFixtures(folder_.path());
    }
    QTemporaryDir folder_;
    testing::DatumFixtures fixtures_;
};

TEST_F(DatumTest, AnUnknownDatumIsShownAsSuchUnderNoCodeAndIsNotWgs84s) {
    const CoordinateSystem unknown = SystemOf(fixtures_.unknownDatumTracts);
    EXPECT_EQ(unknown.name, u"UTM zone 18N on an unknown datum (ellipsoid WGS84)"_s);
    EXPECT_EQ(unknown.authority, QString());
    EXPECT_EQ(unknown.unit, u"metre"_s);
    const Details details = ReadDetails(fixtures_.unknownDatumTracts);
    EXPECT_EQ(details.coordinateSystem, unknown.name);
    EXPECT_EQ(details.coordinateSystemCode, QString());

    // The same tracts in EPSG's system keep its name and code, and are
    // another system: an Add of one to the other asks first.
    const CoordinateSystem wgs84 = SystemOf(fixtures_.utmTracts);
    EXPECT_EQ(CoordinateSystemName(wgs84), u"WGS 84 / UTM zone 18N (EPSG:32618)"_s);
    EXPECT_FALSE(SameCoordinateSystem(unknown.key, wgs84.key));
}

struct NamingCase {
    const char* name;
    const char* driver;
    const char* file;
    const char* definition;
    const char* shown;  // CoordinateSystemName
};

// clang-format off
const NamingCase kNamingCases[] = {
    // An ellipsoid and no datum, as a PROJ string gives it.
    {"ellipsoid_alone_in_degrees", "GPKG", "wells.gpkg", "+proj=longlat +ellps=WGS84 +no_defs",
     "Longitude and latitude on an unknown datum (ellipsoid WGS 84)"},
    // EPSG's own code for a datum it does not know stays that code.
    {"epsg_code_of_an_unspecified_datum", "GPKG", "sphere.gpkg", "EPSG:4047",
     "Longitude and latitude on an unknown datum (ellipsoid GRS 1980 Authalic Sphere) (EPSG:4047)"},
    // A .prj's words for a known datum are identified as EPSG's system.
    {"prj_words_of_nad83", "ESRI Shapefile", "nad83.shp",
     R"(PROJCS["NAD_1983_UTM_Zone_18N",GEOGCS["GCS_North_American_1983",DATUM["D_North_American_1983",SPHEROID["GRS_1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["Degree",0.017453292519943295]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",-75],PARAMETER["scale_factor",0.9996],PARAMETER["false_easting",500000],PARAMETER["false_northing",0],UNIT["Meter",1]])",
     "NAD83 / UTM zone 18N (EPSG:26918)"},
};
// clang-format on

class SystemNaming : public DatumTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(SystemNaming, NamesOnlyTheDatumTheDataGive) {
    const NamingCase& row = GetParam();
    const QString path = folder_.filePath(QString::fromLatin1(row.file));
    WriteWktLayer(row.driver, path, row.definition, {"POINT(1 2)"});
    EXPECT_EQ(CoordinateSystemName(SystemOf(path)), QString::fromUtf8(row.shown));
}

INSTANTIATE_TEST_SUITE_P(Systems, SystemNaming, ::testing::ValuesIn(kNamingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatumTest, NamesTheOperationThatShiftedTheDatumOrThatNoneDid) {
    const std::optional<DatasetExtent> shifted =
        ReadDatasetExtent(fixtures_.counties, kNoProgress, PlannedSystem(u"EPSG:32618"_s));
    const std::optional<DatasetExtent> ballpark =
        ReadDatasetExtent(fixtures_.counties, kNoProgress, SystemOf(fixtures_.unknownDatumTracts));
    ASSERT_TRUE(shifted && ballpark);

    ASSERT_EQ(shifted->operations.size(), 1u);
    const CoordinateOperation& helmert = shifted->operations.front();
    EXPECT_TRUE(helmert.name.startsWith(u"NAD27 to WGS 84 ("_s)) << helmert.name.toStdString();
    EXPECT_FALSE(helmert.ballpark);
    EXPECT_GT(helmert.accuracyMetres, 0);
    EXPECT_LE(helmert.accuracyMetres, 50);

    ASSERT_EQ(ballpark->operations.size(), 1u);
    const CoordinateOperation& offset = ballpark->operations.front();
    EXPECT_TRUE(offset.name.startsWith(u"Ballpark geographic offset from NAD27"_s))
        << offset.name.toStdString();
    EXPECT_TRUE(offset.ballpark);
    EXPECT_LT(offset.accuracyMetres, 0);
    EXPECT_EQ(CoordinateOperationText(offset),
              offset.name + u": no datum shift: errors of tens of metres possible"_s);

    // The ballpark extent is what ogr2ogr writes into the tracts' own .prj,
    // and lies metres away from the one with the datum shifted.
    const QString prj = folder_.filePath(u"ny8.prj"_s);
    const Extent written = Ogr2ogrExtent(fixtures_.counties, prj, folder_.path());
    EXPECT_LT(LargestShift(ballpark->extent, written), 1e-6);
    EXPECT_GT(LargestShift(ballpark->extent, shifted->extent), 10);
}

struct AreaCase {
    const char* name;
    int carolinaPoints;  // read first
    int alaskaPoints;    // read after them
};

const AreaCase kAreaCases[] = {
    {"one_point_in_each_area", 1, 1},
    {"alaska_after_thousands_in_carolina", 20000, 3},
};

class OperationAreas : public DatumTest, public ::testing::WithParamInterface<AreaCase> {};

// NAD27 has one transformation to WGS 84 for the lower 48 states, one for
// Alaska and others for Canada in between, where no data lie.
TEST_P(OperationAreas, EachAreaOfTheDataNamesItsOwnAndNoneBetween) {
    const AreaCase& row = GetParam();
    std::vector<std::string> points;
    for (int i = 0; i < row.carolinaPoints; ++i)
        points.push_back("POINT(" + std::to_string(-80 + i * 1e-4) + " 35)");
    for (int i = 0; i < row.alaskaPoints; ++i)
        points.push_back("POINT(" + std::to_string(-150 + i * 1e-2) + " 61)");
    const QString path = folder_.filePath(u"wells.shp"_s);
    WriteWktLayer("ESRI Shapefile", path, "EPSG:4267", points);

    const std::optional<DatasetExtent> read =
        ReadDatasetExtent(path, kNoProgress, PlannedSystem(u"EPSG:4326"_s));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->operations.size(), 2u);
    EXPECT_NE(read->operations[0].name, read->operations[1].name);
    for (const CoordinateOperation& operation : read->operations) {
        EXPECT_TRUE(operation.name.startsWith(u"NAD27 to WGS 84 ("_s))
            << operation.name.toStdString();
        EXPECT_FALSE(operation.ballpark);
    }
}

INSTANTIATE_TEST_SUITE_P(Data, OperationAreas, ::testing::ValuesIn(kAreaCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DatumTest, DataInThePlannedSystemNameNoOperation) {
    const std::optional<DatasetExtent> read =
        ReadDatasetExtent(fixtures_.utmTracts, kNoProgress, PlannedSystem(u"EPSG:32618"_s));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->operations.empty());
}

}  // namespace
}  // namespace tarvik::catalog
