// Check Data's own read of a shapefile gives what checking GDAL's features
// gives: the same figures, worst features and feature ids, on shapefiles
// the real ogr2ogr wrote; what it does not build plainly is left to GDAL.

#include "import/check_read/shapefile_check_read.h"

#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "analysis/failure.h"
#include "import/catalog/system_database.h"
#include "import/check_read/check_data.h"
#include "import/check_read/feature_checking.h"
#include "import/gdal/gdal_error_capture.h"
#include "tests/check/gdal_round_trip.h"

namespace tarvik::catalog {
namespace {

// Checks the check-data read of shapefiles against a reference made by letting GDAL read the same
// file feature by feature. Each test writes its features to a CSV, has ogr2ogr turn that into a
// shapefile, builds one request for both readings and compares the two summaries field by field.
// The small cases also call the direct read alone, to see whether it takes the file or declines
// it. The larger set of triangles is there for work shared between threads, for progress, and for
// a file cut in half, where both ways have to agree on failing as well as on figures.
struct ShapefileCase {
    const char* name;
    const char* geometryType;            // ogr2ogr's -nlt
    std::vector<std::string> wkts;       // "" for a feature without a geometry
    bool plain;                          // read from the records, not by GDAL
    const char* sourceSystem = nullptr;  // read reprojected into EPSG:3857
};

// The grid has 1000 steps to a unit, so coordinates snap to multiples of 0.001 and the cases are
// built around half of that. In the first polygon 2000.0004 snaps to 2000 and 1000.0001 to 1000,
// which leaves no area; in the second, the first two vertices land on the same step. The x of -1
// lies below the origin 0. Holes, several polygon parts and Z are the rows marked as not plain,
// while lines of several parts are plain.
const ShapefileCase kCases[] = {
    {"slivers_near_duplicates_and_a_bow_tie",
     "POLYGON",
     {"POLYGON ((1000.0001 2000,1010 2000,1010 2000.0004,1000.0001 2000))",
      "POLYGON ((1000 2000,1000.0002 2000.0001,1010 2000,1010 2010,1000 2000))", "",
      "POLYGON ((1000 2000,1010 2010,1010 2000,1000 2010,1000 2000))",
      "POLYGON ((1000.00049 2000.0005,1003 2000,1003.0004 2003,1000.00049 2000.0005))",
      "POLYGON ((1000 2000,1001 2000,1001 2001,1000 2000))"},
     true},
    {"lines_of_one_and_several_parts",
     "MULTILINESTRING",
     {"LINESTRING (1000 2000,1000.0004 2000.0001)", "",
      "MULTILINESTRING ((1000 2000,1003.0006 2000),(1005 2005,1005.0002 2009.9996))",
      "LINESTRING (1000.0001 2000,1000.0001 2000)"},
     true},
    {"points_at_half_a_step",
     "POINT",
     {"POINT (1000.0005 2000.0005)", "POINT (1000 2000)", "", "POINT (1000.0004999 2000)"},
     true},
    {"multipoints", "MULTIPOINT", {"MULTIPOINT ((1000.0005 2000),(1001 2001.0002))"}, true},
    {"below_the_origin", "POLYGON", {"POLYGON ((-1 2000,10 2000,10 2010,-1 2000))"}, true},
    {"reprojected",
     "POLYGON",
     {"POLYGON ((10 50,10.0001 50,10.0001 50.0001,10 50))",
      "POLYGON ((11 51,11.1 51,11.1 51.1,11 51))"},
     true,
     "EPSG:4326"},
    {"polygon_with_a_hole",
     "POLYGON",
     {"POLYGON ((1000 2000,1010 2000,1000 2000.0004,1000 2000))",
      "POLYGON ((1000 2000,1010 2000,1010 2010,1000 2010,1000 2000),"
      "(1002 2002,1002.0004 2008,1008 2008,1002 2002))"},
     false},
    {"multipart_polygon",
     "MULTIPOLYGON",
     {"MULTIPOLYGON (((1000.00031 2000,1001 2000,1001 2001,1000.00031 2000)),"
      "((1005 2005,1006 2005,1006 2005.0004,1005 2005)))"},
     false},
    {"polygon_z",
     "POLYGON25D",
     {"POLYGON Z ((1000.00031 2000 1,1001 2000 2,1001 2001 3,1000.00031 2000 1))"},
     false},
};

class ShapefileCheckReadTest : public ::testing::TestWithParam<ShapefileCase> {
  protected:
    // The drivers have to be registered before a test opens a dataset in this process; ogr2ogr
    // registers its own.
    static void SetUpTestSuite() { GDALAllRegister(); }

    // A CSV of the features, written to a shapefile by the real ogr2ogr.
    QString Write(const ShapefileCase& row) {
        // Fixed file names do not clash between tests, because gtest makes a new fixture, and so a
        // new folder, for each one.
        const QString csv = folder_.filePath(QStringLiteral("features.csv"));
        QFile file(csv);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("id,WKT\n");
        // The row number becomes the id. The WKT is quoted because its commas would otherwise
        // split it into several columns, and an empty text becomes "" in the row, which gives the
        // feature without a geometry.
        for (std::size_t i = 0; i < row.wkts.size(); ++i)
            file.write((std::to_string(i) + ",\"" + row.wkts[i] + "\"\n").c_str());
        // Closing flushes what is still buffered; ogr2ogr, a separate process, could otherwise
        // read a file that lacks its last rows.
        file.close();
        const QString shapefile = folder_.filePath(QStringLiteral("features.shp"));
        QStringList arguments{
            QStringLiteral("-f"),   QStringLiteral("ESRI Shapefile"),     shapefile, csv,
            QStringLiteral("-nlt"), QString::fromLatin1(row.geometryType)};
        // This only labels the output with the system and leaves the coordinates as written, so 10
        // 50 stays 10 50.
        if (row.sourceSystem)
            arguments << QStringLiteral("-a_srs") << QString::fromLatin1(row.sourceSystem);
        QProcess ogr2ogr;
        ogr2ogr.start(QStringLiteral("ogr2ogr"), arguments);
        EXPECT_TRUE(ogr2ogr.waitForFinished(60000));
        EXPECT_EQ(ogr2ogr.exitCode(), 0) << ogr2ogr.readAllStandardError().toStdString();
        return shapefile;
    }

    static CheckRequest Request(const QString& path, const ShapefileCase& row) {
        CheckRequest request;
        request.catalogPaths = {path};
        // Origin 0, 1000 steps to a unit and a tolerance of 0.001, the same on both axes.
        // ThroughGdal takes its grid from this request too, so a difference in the figures comes
        // from the reading.
        request.grid.x = request.grid.y = check::AxisGrid{0, 1000, 0.001};
        request.grid.accuracyText = QStringLiteral("0.001");
        // More than any row of kCases has features, so no worst feature is cut from those lists.
        // Of the many triangles, 2858 collapse, so there the choice and order of the top 100 are
        // compared as well.
        request.worstCount = 100;
        if (row.sourceSystem) {
            request.target = SystemFromDefinition(QStringLiteral("EPSG:3857")).system;
            EXPECT_TRUE(request.target);
        }
        return request;
    }

    // Every feature GDAL reads from the shapefile, checked one by one;
    // nothing when GDAL fails to read it.
    static std::optional<check::CheckSummary> ThroughGdal(const QString& path,
                                                          const CheckRequest& request) {
        const testing::DatasetHolder dataset = testing::OpenVector(path);
        EXPECT_TRUE(dataset);
        if (!dataset) return std::nullopt;
        OGRLayer& layer = *dataset->GetLayer(0);
        // Stays null when the request has no target, and CheckOne is then given a null
        // transformation. The deleter is GDAL's own, as the object comes from GDAL's factory.
        Transformation transformation(nullptr, &OGRCoordinateTransformation::DestroyCT);
        if (request.target) {
            // A copy, so that setting the axis order below does not change the layer's own system.
            // The layer must have one here, which holds because Request sets a target just for
            // rows with a source system.
            OGRSpatialReference source(*layer.GetSpatialRef());
            OGRSpatialReference target;
            target.importFromEPSG(3857);
            // EPSG:4326 defines latitude first, but the test's WKT has longitude first. Without
            // the traditional order, 10 50 would be taken as latitude 10 and longitude 50.
            source.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            target.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            transformation.reset(OGRCreateCoordinateTransformation(&source, &target));
        }
        check::CheckTally tally(request.grid, request.worstCount);
        const OGRGeometryFactory::TransformWithOptionsCache cache;
        // Set up before the loop, because a feature loop ends in the same way at the last feature
        // and at a read error. The captured error is what tells the two apart afterwards.
        const GdalErrorCapture capture;
        for (const auto& feature : layer) {
            const OGRGeometry* geometry = feature->GetGeometryRef();
            // Features without a geometry add nothing to the tally, so they are missing from the
            // feature count too. The ids of the others still count them, since the id is GDAL's
            // and not a running number.
            if (geometry == nullptr || geometry->IsEmpty()) continue;
            CheckOne(*geometry, transformation.get(), cache, request.grid, path, feature->GetFID(),
                     tally);
        }
        if (capture.failed()) return std::nullopt;
        return std::move(tally).summary();
    }

    QTemporaryDir folder_;
};

// Figures that do not depend on the order of adding are compared exactly, doubles included. An
// ASSERT in here ends just this function, not the test that called it.
void ExpectSame(const check::CheckSummary& read, const check::CheckSummary& gdal) {
    EXPECT_EQ(read.features, gdal.features);
    EXPECT_EQ(read.vertices, gdal.vertices);
    EXPECT_EQ(read.movedVertices, gdal.movedVertices);
    EXPECT_EQ(read.maxDisplacement, gdal.maxDisplacement);
    // Summed in another order on other threads.
    EXPECT_NEAR(read.sumDisplacement, gdal.sumDisplacement, 1e-12 * gdal.sumDisplacement);
    EXPECT_EQ(read.mergedVertices, gdal.mergedVertices);
    EXPECT_EQ(read.outsideVertices, gdal.outsideVertices);
    EXPECT_EQ(read.refusedFeatures, gdal.refusedFeatures);
    EXPECT_EQ(read.invalidBefore, gdal.invalidBefore);
    EXPECT_EQ(read.byOutcome, gdal.byOutcome);
    // The sizes must agree before the loop indexes both lists. Entries are then compared position
    // by position, so features that are equally bad must come in the same order too.
    ASSERT_EQ(read.worst.size(), gdal.worst.size());
    for (std::size_t i = 0; i < read.worst.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(read.worst[i].featureId, gdal.worst[i].featureId);
        EXPECT_EQ(read.worst[i].check.outcome, gdal.worst[i].check.outcome);
        EXPECT_EQ(read.worst[i].check.where, gdal.worst[i].check.where);
        ASSERT_EQ(read.worst[i].check.parts.size(), gdal.worst[i].check.parts.size());
        for (std::size_t p = 0; p < read.worst[i].check.parts.size(); ++p) {
            EXPECT_EQ(read.worst[i].check.parts[p].before, gdal.worst[i].check.parts[p].before);
            EXPECT_EQ(read.worst[i].check.parts[p].after, gdal.worst[i].check.parts[p].after);
        }
    }
}

TEST_P(ShapefileCheckReadTest, GivesWhatGdalsFeaturesGive) {
    const ShapefileCase& row = GetParam();
    const QString path = Write(row);
    const CheckRequest request = Request(path, row);
    const std::optional<check::CheckSummary> gdal = ThroughGdal(path, request);
    ASSERT_TRUE(gdal);
    // Guards against a case that proves nothing. Outside vertices count as well, for the row below
    // the origin, whose other coordinates already lie on the grid.
    EXPECT_GT(gdal->movedVertices + gdal->outsideVertices, 0) << "the case moves nothing";

    const testing::DatasetHolder dataset = testing::OpenVector(path);
    ASSERT_TRUE(dataset);
    check::CheckTally tally(request.grid, request.worstCount);
    // Called directly, because CheckData gives the same figures whichever way it reads and so
    // could not show whether the direct read was taken.
    const ShapefileCheck direct = CheckShapefileLayer(
        *dataset, *dataset->GetLayer(0), path, nullptr, request.grid, request.worstCount,
        [](double) { return true; }, tally);
    EXPECT_EQ(direct, row.plain ? ShapefileCheck::Done : ShapefileCheck::NotTaken);
    if (direct == ShapefileCheck::NotTaken) {
        EXPECT_EQ(std::move(tally).summary().features, 0) << "a declined read added features";
    }

    // The whole path is run for declined files too, so the figures have to match whether or not
    // the direct read took part.
    const std::optional<check::CheckSummary> checked =
        CheckData(request, [](double) { return true; });
    ASSERT_TRUE(checked);
    ExpectSame(*checked, *gdal);
}

// gtest needs a unique name of letters, digits and underscores for each case, which is why the
// names in the table are written that way.
INSTANTIATE_TEST_SUITE_P(Shapefiles, ShapefileCheckReadTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Many features, so that every thread reads ranges of them, cut short in
// the .shp: the records cannot be trusted, and GDAL's read decides.
class ShapefileCheckManyTest : public ShapefileCheckReadTest {};

ShapefileCase ManyTriangles() {
    ShapefileCase row{"many", "POLYGON", {}, true};
    for (int i = 0; i < 20000; ++i) {
        const double x = 1000 + (i % 100) * 3.0001, y = 2000 + (i / 100) * 3;
        const double top = i % 7 == 0 ? y + 0.0004 : y + 2;
        row.wkts.push_back("POLYGON ((" + std::to_string(x) + " " + std::to_string(y) + "," +
                           std::to_string(x + 2) + " " + std::to_string(y) + "," +
                           std::to_string(x + 2) + " " + std::to_string(top) + "," +
                           std::to_string(x) + " " + std::to_string(y) + "))");
    }
    return row;
}

TEST_F(ShapefileCheckManyTest, RangesOnEveryThreadGiveWhatGdalGives) {
    // Built here and not taken from GetParam, which may only be called in a TEST_P even though
    // this fixture inherits it.
    const ShapefileCase row = ManyTriangles();
    const QString path = Write(row);
    const CheckRequest request = Request(path, row);
    const std::optional<check::CheckSummary> gdal = ThroughGdal(path, request);
    const std::optional<check::CheckSummary> checked =
        CheckData(request, [](double) { return true; });
    ASSERT_TRUE(gdal && checked);
    // The multiples of 7 from 0 to 19999, rounded up: 20006 / 7 = 2858. This pins the reference
    // itself, so that two equally wrong readings would not pass.
    EXPECT_EQ(gdal->count(check::Outcome::Collapses), (20000 + 6) / 7);
    ExpectSame(*checked, *gdal);
}

// Cancel is held to its first report by CheckDataTest; the shares here.
TEST_F(ShapefileCheckManyTest, ProgressRisesWithinTheWhole) {
    const ShapefileCase row = ManyTriangles();
    const CheckRequest request = Request(Write(row), row);
    std::vector<double> shares;
    EXPECT_TRUE(CheckData(request, [&](double share) {
        // Appended without a lock, so the test relies on progress being reported by one call at a
        // time.
        shares.push_back(share);
        return true;
    }));
    ASSERT_FALSE(shares.empty());
    // Equal neighbours are allowed. Once the order holds, checking the first and the last share
    // below bounds all of them.
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GE(shares.front(), 0.0);
    EXPECT_LE(shares.back(), 1.0);
}

TEST_F(ShapefileCheckManyTest, TruncatedFileGetsGdalsAnswer) {
    const ShapefileCase row = ManyTriangles();
    const QString path = Write(row);
    QFile shp(path);
    // Only the .shp is cut, and before anything opens it. The .shx and .dbf still describe all
    // 20000 features, so their entries point past the end of the data.
    ASSERT_TRUE(shp.resize(shp.size() / 2));
    const CheckRequest request = Request(path, row);
    const testing::DatasetHolder dataset = testing::OpenVector(path);
    ASSERT_TRUE(dataset);
    check::CheckTally tally(request.grid, request.worstCount);
    EXPECT_EQ(CheckShapefileLayer(
                  *dataset, *dataset->GetLayer(0), path, nullptr, request.grid, request.worstCount,
                  [](double) { return true; }, tally),
              ShapefileCheck::NotTaken);
    const std::optional<check::CheckSummary> gdal = ThroughGdal(path, request);
    // Either result is accepted as long as both ways agree: if CheckData returns, GDAL must have
    // read the file without an error and the figures must match; if it throws a Failure, the
    // reference must be empty.
    try {
        const std::optional<check::CheckSummary> checked =
            CheckData(request, [](double) { return true; });
        ASSERT_TRUE(gdal) << "GDAL read it with an error, the check without";
        ASSERT_TRUE(checked);
        ExpectSame(*checked, *gdal);
    } catch (const Failure& failure) {
        EXPECT_FALSE(gdal) << failure.description().toStdString();
    }
}

}  // namespace
}  // namespace tarvik::catalog
