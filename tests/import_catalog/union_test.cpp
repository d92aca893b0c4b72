// A dataset picked whole is the union of all its spatial layers in one
// coordinate system, or a failure that says which layer stood in the way.

#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <QTemporaryDir>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/catalog/spatial_reference.h"
#include "tests/import_catalog/catalog_test_support.h"
#include "tests/support/union_fixtures.h"

namespace tarvik::catalog {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::UnionFixtures;

// Reads layers, containers and single files through ReadDatasetExtent and checks the extent, the
// coordinate system or the failure that comes back. The UnionTest cases share one set of fixtures,
// written to a temporary folder before the first of them runs. FailureOf turns a raised Failure
// into a value, so that a test can compare its number and text. The last test reads no dataset:
// KeyOf turns definitions into keys and SameCoordinateSystem compares them in both orders.
const Progress kNoProgress = [](double) { return true; };

class UnionTest : public ::testing::Test {
  protected:
    // Runs once for the suite. The folder has to exist first, since the fixtures are made in its
    // path.
    static void SetUpTestSuite() {
        folder_ = new QTemporaryDir;
        fixtures_ = new UnionFixtures(testing::MakeUnionFixtures(folder_->path()));
    }
    // Deleting the QTemporaryDir also removes the folder from disk, so no fixture path may be used
    // after this.
    static void TearDownTestSuite() {
        delete fixtures_;
        delete folder_;
    }
    // Valid only between SetUpTestSuite and TearDownTestSuite; the pointer is still null while
    // static tables are initialised.
    static const UnionFixtures& fixtures() { return *fixtures_; }

    // The failure reading `path` raises; fails the test when none is raised.
    static std::optional<Failure> FailureOf(const QString& path) {
        // The extent is dropped because only the exception matters here. An exception of another
        // type passes through and is reported by gtest itself.
        try {
            ReadDatasetExtent(path, kNoProgress);
        } catch (const Failure& failure) {
            return failure;
        }
        // ADD_FAILURE records the error and goes on, as a fatal assertion cannot be used in a
        // function that returns a value. The caller's ASSERT_TRUE on the empty result then ends
        // the test.
        ADD_FAILURE() << "no failure reading " << path.toStdString();
        return std::nullopt;
    }

  private:
    // Static because gtest makes a new UnionTest object for each test, while the fixtures must
    // outlast them all.
    static inline QTemporaryDir* folder_ = nullptr;
    static inline UnionFixtures* fixtures_ = nullptr;
};

TEST_F(UnionTest, DamagedTableEndsTheReadOfEveryUnionItIsIn) {
    const QString root = fixtures().damagedGeodatabase;
    // The sound table alone still reads: the damage is in rails only.
    const std::optional<DatasetExtent> roads =
        ReadDatasetExtent(root + u"/Transport/roads"_s, kNoProgress);
    ASSERT_TRUE(roads);
    // The fractions .5, .25 and .75 are exact in binary, so plain equality holds. The outer
    // parentheses keep the macro from splitting the braces at their commas.
    EXPECT_EQ(roads->extent, (Extent{600000.5, 6600000.25, 602000.5, 6601500.75}));

    // The same damage is met from the feature dataset and from the whole geodatabase. Both
    // messages must name the geodatabase root, even when only Transport was picked.
    for (const QString& picked : {root + u"/Transport"_s, root}) {
        SCOPED_TRACE(picked.toStdString());
        const std::optional<Failure> failure = FailureOf(picked);
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->number(), failure_number::kCannotRead);
        const QString prefix = u"Cannot read rails in "_s + root + u": "_s;
        EXPECT_TRUE(failure->description().startsWith(prefix))
            << failure->description().toStdString();
        // GDAL's own reason follows, not a made-up one.
        EXPECT_GT(failure->description().size(), prefix.size() + 5);
        EXPECT_FALSE(failure->description().contains(u"GDAL gave no reason"_s));
    }
}

TEST_F(UnionTest, EachLayerOfAContainerOfTwoSystemsIsReadAlone) {
    const std::optional<DatasetExtent> wells =
        ReadDatasetExtent(fixtures().mixedGeopackage + u"/wells"_s, kNoProgress);
    ASSERT_TRUE(wells);
    EXPECT_EQ(wells->extent, testing::kWellsExtent);
    // A layer read alone has no second system to be brought into, so nothing may be listed as
    // reprojected.
    EXPECT_TRUE(wells->reprojectedFrom.empty());
}

struct SystemCase {
    const char* name;
    QString path;
    std::optional<CoordinateSystem> expected;  // key not compared
};

TEST_F(UnionTest, DatasetsTellTheirSystemNameAuthorityAndUnit) {
    const testing::GdalFixtures& shared = testing::SharedFixtures();
    // One degree in radians, about 0.01745. The rows in metres expect 0 instead, as a length has
    // no angle.
    const double degree = std::numbers::pi / 180;
    // Built inside the test because fixtures() has paths to give only after SetUpTestSuite.
    const SystemCase cases[] = {
        {"ProjectedShapefile", shared.shapefile,
         CoordinateSystem{u"ETRS89 / UTM zone 32N"_s, u"EPSG:25832"_s, u"metre"_s, 0, {}}},
        {"GeographicGeojson", shared.geojson,
         CoordinateSystem{u"WGS 84"_s, u"EPSG:4326"_s, u"degree"_s, degree, {}}},
        {"WholeGeopackageOfOneSystem", shared.geopackage,
         CoordinateSystem{u"WGS 84 / UTM zone 32N"_s, u"EPSG:32632"_s, u"metre"_s, 0, {}}},
        {"Raster", shared.geotiff,
         CoordinateSystem{u"WGS 84 / UTM zone 32N"_s, u"EPSG:32632"_s, u"metre"_s, 0, {}}},
        {"BritishGrid", fixtures().britishShapefile,
         CoordinateSystem{u"OSGB36 / British National Grid"_s, u"EPSG:27700"_s, u"metre"_s, 0, {}}},
        {"NoSystem", fixtures().localShapefile, std::nullopt},
    };
    for (const SystemCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<DatasetExtent> read = ReadDatasetExtent(c.path, kNoProgress);
        ASSERT_TRUE(read);
        // Presence is compared first: once both sides agree, a row without an expected system has
        // nothing more to compare, and the other rows can dereference both.
        ASSERT_EQ(read->system.has_value(), c.expected.has_value());
        if (!c.expected) continue;
        EXPECT_EQ(read->system->name, c.expected->name);
        EXPECT_EQ(read->system->authority, c.expected->authority);
        EXPECT_EQ(read->system->unit, c.expected->unit);
        EXPECT_NEAR(read->system->radiansPerUnit, c.expected->radiansPerUnit, 1e-15);
        // The expected keys are left empty in the table, so the key is only required to exist.
        EXPECT_FALSE(read->system->key.isEmpty());
    }
}

// GDAL's WKT of a system given as GDAL understands it ("EPSG:32618", a
// PROJ string, WKT).
QString KeyOf(const char* definition, OSRAxisMappingStrategy axes = OAMS_TRADITIONAL_GIS_ORDER) {
    OGRSpatialReference reference;
    reference.SetAxisMappingStrategy(axes);
    // A definition that GDAL rejects is recorded here without stopping.
    EXPECT_EQ(reference.SetFromUserInput(definition), OGRERR_NONE) << definition;
    const std::optional<CoordinateSystem> system = DescribeSpatialReference(&reference);
    // No system gives an empty key, which the comparing test refuses before it compares anything.
    return system ? system->key : QString();
}

TEST(SameCoordinateSystem, JudgesByDefinitionNotByName) {
    // Only the false easting is left open, as %1. Both grids thus carry the name "Local grid" but
    // place the same spot 100000 metres apart: 500000 against 400000.
    constexpr char kLocalGrid[] =
        R"(PROJCS["Local grid",GEOGCS["WGS 84",DATUM["WGS_1984",SPHEROID["WGS 84",6378137,298.257223563]],PRIMEM["Greenwich",0],UNIT["degree",0.0174532925199433]],PROJECTION["Transverse_Mercator"],PARAMETER["latitude_of_origin",0],PARAMETER["central_meridian",9],PARAMETER["scale_factor",1],PARAMETER["false_easting",%1],PARAMETER["false_northing",0],UNIT["metre",1]])";
    const std::string gridA = QString::fromLatin1(kLocalGrid).arg(500000).toStdString();
    const std::string gridB = QString::fromLatin1(kLocalGrid).arg(400000).toStdString();
    struct Case {
        const char* name;
        QString one;
        QString other;
        bool same;
    };
    const Case cases[] = {
        {"OneCodeTwice", KeyOf("EPSG:32618"), KeyOf("EPSG:32618"), true},
        {"CodeAndItsProjStringUnderAnotherName", KeyOf("EPSG:32618"),
         KeyOf("+proj=utm +zone=18 +datum=WGS84 +units=m +no_defs"), true},
        {"AxisOrderOfTheDataDoesNotCount", KeyOf("EPSG:4326", OAMS_AUTHORITY_COMPLIANT),
         KeyOf("EPSG:4326", OAMS_TRADITIONAL_GIS_ORDER), true},
        {"TwoDatums", KeyOf("EPSG:4326"), KeyOf("EPSG:4267"), false},
        {"ProjectedAndGeographic", KeyOf("EPSG:32618"), KeyOf("EPSG:4326"), false},
        {"OneNameTwoDefinitions", KeyOf(gridA.c_str()), KeyOf(gridB.c_str()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two empty keys could otherwise count as equal and hide a definition that was never
        // understood.
        ASSERT_FALSE(c.one.isEmpty());
        ASSERT_FALSE(c.other.isEmpty());
        EXPECT_EQ(SameCoordinateSystem(c.one, c.other), c.same);
        // The answer must not depend on which key comes first.
        EXPECT_EQ(SameCoordinateSystem(c.other, c.one), c.same);
    }
}

}  // namespace
}  // namespace tarvik::catalog
