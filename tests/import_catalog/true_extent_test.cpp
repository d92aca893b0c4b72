// The true extent per format: from what is stored, never from a header that
// is stale or patched, and never by leaving out a feature silently.

#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "tests/import_catalog/catalog_test_support.h"
#include "tests/import_catalog/true_extent_fixtures.h"

namespace tarvik::catalog {
namespace {

using namespace tarvik::testing;

// The code doesn't fit a signed 32-bit number, so it is written unsigned and cast; the result is
// negative.
constexpr std::int32_t kCannotRead = static_cast<std::int32_t>(0x80040003u);

// Where the header's box sits in a .shp and .shx, and the first record's box
// in a .shp of polygons.
constexpr qsizetype kHeaderBox = 36;
// Byte 112: the file header, the record header and the shape type come before it.
constexpr qsizetype kFirstRecordBox = 100 + 8 + 4;

// Three rectangles; the middle one sets no bound.
const std::vector<std::string> kRectangles = {
    "POLYGON ((1000.25 2000.5, 1100 2000.5, 1100 2100, 1000.25 2100, 1000.25 2000.5))",
    "POLYGON ((1050 2050, 1060 2050, 1060 2060, 1050 2060, 1050 2050))",
    "POLYGON ((1200 2200, 1300.75 2200, 1300.75 2300.125, 1200 2300.125, 1200 2200))",
};
// The minimum comes from the first rectangle and the maximum from the third. The values are exact
// in binary, so they can be compared with ==.
constexpr Extent kRectanglesExtent{1000.25, 2000.5, 1300.75, 2300.125};

// googletest builds a new fixture object for each test, so each gets its own folder, deleted with
// the object, and file names can repeat between tests.
class TrueExtentTest : public ::testing::Test {
  protected:
    QString path(const char* name) const {
        return QDir(folder_.path()).filePath(QString::fromUtf8(name));
    }
    QTemporaryDir folder_;
};

// The failure ReadExtent raises, or an empty description when it raises none.
QString FailureOf(const QString& path) {
    // When nothing is raised the empty result differs from the expected message, so the caller's
    // comparison fails.
    try {
        ReadExtent(path, {});
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), kCannotRead);
        return failure.description();
    }
    return {};
}

// A box to write over the true one in the shapefile's headers.
struct PatchedHeaderCase {
    const char* name;
    Extent header;
};

class ShapefileHeaderTest : public TrueExtentTest,
                            public ::testing::WithParamInterface<PatchedHeaderCase> {};

TEST_P(ShapefileHeaderTest, ExtentComesFromTheRecords) {
    const QString shp = path("blocks.shp");
    WriteWktLayer("ESRI Shapefile", shp, kRectangles);
    const Extent& h = GetParam().header;
    // Both headers get the same box, so the reader can't learn the truth from the index file or
    // notice that the two differ.
    for (const QString& file : {shp, path("blocks.shx")}) {
        QByteArray bytes = ReadBytes(file);
        // The box is min x, min y, max x, max y in little-endian doubles, at bytes 36, 44, 52 and
        // 60.
        PutLittleEndianDouble(bytes, kHeaderBox, h.minX);
        PutLittleEndianDouble(bytes, kHeaderBox + 8, h.minY);
        PutLittleEndianDouble(bytes, kHeaderBox + 16, h.maxX);
        PutLittleEndianDouble(bytes, kHeaderBox + 24, h.maxY);
        WriteBytes(file, bytes);
    }
    EXPECT_EQ(ReadExtent(shp, {}), kRectanglesExtent);
}

// The three boxes lie apart from the data, far around it and inside it. Uniting the header with
// the records would pass the last case but fail the first two; intersecting them would pass the
// second alone.
INSTANTIATE_TEST_SUITE_P(
    Patched, ShapefileHeaderTest,
    ::testing::Values(PatchedHeaderCase{"UnitSquare", {0, 0, 1, 1}},
                      PatchedHeaderCase{"HugeBounds", {-1e308, -1e308, 1e308, 1e308}},
                      PatchedHeaderCase{"InsideTheData", {1050, 2050, 1060, 2060}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ShapeTypeCase {
    const char* name;
    std::vector<std::string> wkts;  // empty text: a null shape
    Extent extent;
};

class ShapefileShapeTypeTest : public TrueExtentTest,
                               public ::testing::WithParamInterface<ShapeTypeCase> {};

TEST_P(ShapefileShapeTypeTest, RecordsGiveWhatGdalReads) {
    const QString shp = path("shapes.shp");
    WriteWktLayer("ESRI Shapefile", shp, GetParam().wkts);
    // Checks the fixture first: if GDAL itself reads something else, the fault is in the test data
    // and not in ReadExtent.
    EXPECT_EQ(GdalGeometriesExtent(shp), GetParam().extent) << "the fixture is not what it says";
    EXPECT_EQ(ReadExtent(shp, {}), GetParam().extent);
}

// The expected boxes take in x and y and leave z out. For the two lines, x runs from -1 to 10 and
// y from 0 to 8, with a bound from each line. The last case drops the middle rectangle, which sets
// no bound, so kRectanglesExtent still holds.
INSTANTIATE_TEST_SUITE_P(
    Types, ShapefileShapeTypeTest,
    ::testing::Values(
        ShapeTypeCase{"Points", {"POINT (5.5 -3)", "", "POINT (-2.25 7)"}, {-2.25, -3, 5.5, 7}},
        ShapeTypeCase{"PointsZ", {"POINT Z (1 2 3)", "POINT Z (4 -5 6)"}, {1, -5, 4, 2}},
        ShapeTypeCase{
            "Multipoints", {"MULTIPOINT ((1 1), (9 2))", "MULTIPOINT ((3 -4))"}, {1, -4, 9, 2}},
        ShapeTypeCase{"LinesZWithNullShape",
                      {"", "LINESTRING Z (0 0 1, 10 5 2)", "", "LINESTRING Z (-1 3 0, 2 8 0)"},
                      {-1, 0, 10, 8}},
        ShapeTypeCase{
            "PolygonsWithNullShapeFirst", {"", kRectangles[0], kRectangles[2]}, kRectanglesExtent}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrueExtentTest, InvertedRecordBoxIsNotRead) {
    const QString shp = path("inverted.shp");
    WriteWktLayer("ESRI Shapefile", shp, kRectangles);
    QByteArray bytes = ReadBytes(shp);
    // Min and max swapped in the first record's box: the points are right.
    PutLittleEndianDouble(bytes, kFirstRecordBox, 1100);
    // Max x is the third double of the box, 16 bytes in; y is left as it was written.
    PutLittleEndianDouble(bytes, kFirstRecordBox + 16, 1000.25);
    WriteBytes(shp, bytes);
    EXPECT_EQ(ReadExtent(shp, {}), kRectanglesExtent);
}

TEST_F(TrueExtentTest, RecordDeletedInDbfIsLeftOut) {
    const QString shp = path("deleted.shp");
    WriteWktLayer("ESRI Shapefile", shp, kRectangles);
    QByteArray dbf = ReadBytes(path("deleted.dbf"));
    // The .dbf header gives its own length in bytes 8 and 9 and the row length in bytes 10 and 11,
    // low byte first. The quint8 casts prevent sign extension of bytes above 127.
    const auto headerLength = qsizetype(quint8(dbf[8]) | quint8(dbf[9]) << 8);
    const auto recordLength = qsizetype(quint8(dbf[10]) | quint8(dbf[11]) << 8);
    // Rows count from 0, so the third starts two row lengths after the header, and its first byte
    // is the deletion flag.
    dbf[headerLength + 2 * recordLength] = '*';  // the north-east rectangle
    WriteBytes(path("deleted.dbf"), dbf);
    // What the first two rectangles cover. The shape of the third is still in the .shp, so reading
    // the shapes without the flags would give 1300.75 and 2300.125 as the maximum.
    const Extent withoutLast{1000.25, 2000.5, 1100, 2100};
    // The expected extent is GDAL's own view of the file, which hides deleted rows.
    EXPECT_EQ(GdalGeometriesExtent(shp), withoutLast) << "GDAL shows the deleted record";
    EXPECT_EQ(ReadExtent(shp, {}), withoutLast);
}

TEST_F(TrueExtentTest, NonFinitePointRecordIsNamed) {
    const QString shp = path("wells.shp");
    WriteWktLayer("ESRI Shapefile", shp, {"POINT (1 2)", "POINT (3 4)"});
    QByteArray bytes = ReadBytes(shp);
    // A point record has an 8-byte header and 20 bytes of content, so the second starts at byte
    // 128 and its x at byte 140. Features count from 0, so the message names feature 1.
    const qsizetype secondRecord = 100 + (8 + 20);
    PutLittleEndianDouble(bytes, secondRecord + 8 + 4, std::numeric_limits<double>::infinity());
    WriteBytes(shp, bytes);
    EXPECT_EQ(FailureOf(shp),
              QStringLiteral("Cannot read ") + shp +
                  QString::fromUtf8(": feature 1 has coordinates that are not finite"));
}

TEST_F(TrueExtentTest, CancelStopsTheRecordsRead) {
    const QString shp = path("blocks.shp");
    WriteWktLayer("ESRI Shapefile", shp, kRectangles);
    int calls = 0;
    // A cancelled read returns no value and raises no failure.
    EXPECT_EQ(ReadExtent(shp,
                         [&](double) {
                             ++calls;
                             return false;
                         }),
              std::nullopt);
    // The reader asks at least once even for a file this small, and doesn't ask again after a
    // refusal.
    EXPECT_EQ(calls, 1);
}

// Rectangles along a diagonal; deleting the first and last leaves the inner.
std::vector<std::string> DiagonalRectangles(int count) {
    std::vector<std::string> wkts;
    for (int i = 0; i < count; ++i) {
        // Shape i starts 10 * i along both axes and is 5 wide and high. The ring has three
        // corners, but its envelope is the full 5 by 5 square.
        const double x = 480000.0 + 10.0 * i, y = 3950000.0 + 10.0 * i;
        wkts.push_back("POLYGON ((" + std::to_string(x) + " " + std::to_string(y) + ", " +
                       std::to_string(x + 5) + " " + std::to_string(y) + ", " +
                       std::to_string(x + 5) + " " + std::to_string(y + 5) + ", " +
                       std::to_string(x) + " " + std::to_string(y) + "))");
    }
    return wkts;
}

TEST_F(TrueExtentTest, FgdbAfterDeletesGivesStoredGeometriesNotHeader) {
    const QString gdb = path("tracts.gdb");
    WriteWktLayer("OpenFileGDB", gdb, DiagonalRectangles(10));
    {
        // The inner scope closes the dataset, so the deletions are on disk before it is opened
        // again below.
        GDALDatasetUniquePtr dataset(
            GDALDataset::Open(QFile::encodeName(gdb).constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE));
        ASSERT_TRUE(dataset);
        OGRLayer* layer = dataset->GetLayer(0);
        std::vector<GIntBig> fids;
        // The ids are gathered before anything is deleted, so the layer doesn't change while it is
        // being iterated.
        for (const OGRFeatureUniquePtr& feature : *layer) fids.push_back(feature->GetFID());
        ASSERT_EQ(fids.size(), 10u);
        // Shapes 0, 1 and 9 go, which leaves 2 to 8.
        for (GIntBig fid : {fids.front(), fids[1], fids.back()})
            ASSERT_EQ(layer->DeleteFeature(fid), OGRERR_NONE);
    }
    // Shape 2 starts at 480000 + 20, and shape 8 ends at 480000 + 80 + 5.
    const Extent inner{480020.0, 3950020.0, 480085.0, 3950085.0};
    {
        GDALDatasetUniquePtr dataset(
            GDALDataset::Open(QFile::encodeName(gdb).constData(), GDAL_OF_VECTOR));
        OGREnvelope header;
        // FALSE tells GDAL not to scan the features for an extent, so this shows what the
        // geodatabase has stored. It must still reach 480095, the end of the deleted shape 9;
        // otherwise an extent taken from the header would pass the test as well.
        ASSERT_EQ(dataset->GetLayer(0)->GetExtent(&header, FALSE), OGRERR_NONE);
        EXPECT_EQ((Extent{header.MinX, header.MinY, header.MaxX, header.MaxY}),
                  (Extent{480000.0, 3950000.0, 480095.0, 3950095.0}))
            << "the header no longer keeps the old extent; the fixture shows nothing";
    }
    EXPECT_EQ(GdalGeometriesExtent(gdb), inner);
    // The layer is addressed as a path below the .gdb folder and is named after the file.
    EXPECT_EQ(ReadExtent(gdb + QString::fromUtf8("/tracts"), {}), inner);
}

TEST_F(TrueExtentTest, FgdbGivesStoredCoordinatesOnItsGrid) {
    const QString gdb = path("grid.gdb");
    WriteWktLayer("OpenFileGDB", gdb,
                  {"POLYGON ((480300.123456789 4100000.98765432, 480393.11165506 4100000.98765432, "
                   "480393.11165506 4100100.3333333, 480300.123456789 4100000.98765432))"});
    // A file geodatabase stores coordinates as whole steps of a grid, so these decimals come back
    // slightly rounded. The comparison is therefore with what GDAL reads back and not with the
    // numbers in the text.
    EXPECT_EQ(ReadExtent(gdb + QString::fromUtf8("/grid"), {}), GdalGeometriesExtent(gdb));
}

struct FlatGeobufCase {
    const char* name;
    const char* option;  // a layer creation option, or null
};

class FlatGeobufTest : public TrueExtentTest,
                       public ::testing::WithParamInterface<FlatGeobufCase> {};

TEST_P(FlatGeobufTest, GivesTheFeaturesExtent) {
    const QString fgb = path("blocks.fgb");
    // A null option means that the driver's defaults apply, under which it writes a spatial index.
    if (const char* option = GetParam().option)
        WriteWktLayer("FlatGeobuf", fgb, kRectangles, {option});
    else
        WriteWktLayer("FlatGeobuf", fgb, kRectangles);
    EXPECT_EQ(ReadExtent(fgb, {}), kRectanglesExtent);
}

INSTANTIATE_TEST_SUITE_P(Variants, FlatGeobufTest,
                         ::testing::Values(FlatGeobufCase{"WithIndex", nullptr},
                                           FlatGeobufCase{"WithoutIndex", "SPATIAL_INDEX=NO"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A layer without features has no box to report, so the read must fail instead of returning an
// empty or zero extent. The message names the layer, "nothing", and not the path.
TEST_F(TrueExtentTest, EmptyFlatGeobufHasNoFeatures) {
    const QString fgb = path("nothing.fgb");
    WriteWktLayer("FlatGeobuf", fgb, {});
    try {
        ReadExtent(fgb, {});
        // Reached when ReadExtent returns normally; without it the test would pass although
        // nothing was raised.
        ADD_FAILURE() << "no failure raised";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.description(),
                  QString::fromUtf8("nothing has no features, so it has no extent"));
    }
}

struct CsvCase {
    const char* name;
    const char* text;
};

class CsvColumnsTest : public TrueExtentTest, public ::testing::WithParamInterface<CsvCase> {};

TEST_P(CsvColumnsTest, FindsCoordinatesAsUsersNameThem) {
    const QString csv = path("stations.csv");
    WriteBytes(csv, GetParam().text);
    // The same two positions stand behind each text, so one extent serves them all: x from -120.5
    // to -118 and y from 35.25 to 36.375.
    EXPECT_EQ(ReadExtent(csv, {}), (Extent{-120.5, 35.25, -118, 36.375}));
}

// LonLat puts the latitude first, so taking columns by position would swap the axes. The names in
// capitals check that case is ignored. In EmptyRowSkipped, reading the blank fields as 0 would
// raise the maximum x from -118 to 0 and lower the minimum y to 0.
INSTANTIATE_TEST_SUITE_P(
    Names, CsvColumnsTest,
    ::testing::Values(
        CsvCase{"XY", "id,x,y\n1,-120.5,36.375\n2,-118,35.25\n"},
        CsvCase{"LonLat", "id,lat,lon\n1,36.375,-120.5\n2,35.25,-118\n"},
        CsvCase{"LongitudeLatitudeCapitalised",
                "Name,Longitude,Latitude\na,-120.5,36.375\nb,-118,35.25\n"},
        CsvCase{"EastingNorthing", "easting,northing,id\n-120.5,36.375,1\n-118,35.25,2\n"},
        CsvCase{"XCoordYCoord", "X_COORD,Y_COORD\n-120.5,36.375\n-118,35.25\n"},
        CsvCase{"Wkt", "id,wkt\n1,\"POINT (-120.5 36.375)\"\n2,\"POINT (-118 35.25)\"\n"},
        CsvCase{"TheGeom", "the_geom,id\n\"LINESTRING (-120.5 36.375, -118 35.25)\",1\n"},
        CsvCase{"QgisWktGeom",
                "wkt_geom,id\n\"POINT (-120.5 36.375)\",1\n\"POINT (-118 35.25)\",2\n"},
        CsvCase{"EmptyRowSkipped", "id,x,y\n1,-120.5,36.375\n2,,\n3,-118,35.25\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A text file with one feature that can't be used, and the reason the user should read.
struct UnreadableCase {
    const char* name;
    const char* file;
    const char* text;
    const char* reason;  // after "Cannot read <path>: "
};

class UnreadableFeatureTest : public TrueExtentTest,
                              public ::testing::WithParamInterface<UnreadableCase> {};

// A bad feature ends the read with a failure that names it. Leaving it out would give an extent
// that looks right but is too small.
TEST_P(UnreadableFeatureTest, EndsTheReadNamingTheFeature) {
    const UnreadableCase& c = GetParam();
    const QString file = path(c.file);
    WriteBytes(file, c.text);
    EXPECT_EQ(FailureOf(file), QStringLiteral("Cannot read ") + file + QString::fromUtf8(": ") +
                                   QString::fromUtf8(c.reason));
}

// The CSV has readable rows on both sides of the broken one, so the read must neither skip it nor
// stop short without a word. Its rows count from 1, hence feature 2, while the GeoJSON feature
// counts from 0. 1e400 is beyond the largest double, about 1.8e308, so it can't be held as a
// finite number.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableFeatureTest,
    ::testing::Values(
        UnreadableCase{"CsvBrokenWkt", "broken.csv",
                       "id,wkt\n1,\"POINT (1 2)\"\n2,\"POINT (3\"\n3,\"POINT (5 6)\"\n",
                       "feature 2 has a geometry GDAL cannot read"},
        UnreadableCase{"GeojsonPointAt1e400", "far.geojson",
                       "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                       "\"properties\":{},\"geometry\":{\"type\":\"Point\",\"coordinates\":[1e400,"
                       "2]}}]}",
                       "feature 0 has coordinates that are not finite"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TrueExtentTest, CsvWithoutCoordinateColumnsSaysWhichNamesWereLookedFor) {
    const QString csv = path("people.csv");
    WriteBytes(csv, "id,name,town\n1,Ann,Oslo\n");
    try {
        ReadExtent(csv, {});
        ADD_FAILURE() << "no failure raised";
    } catch (const Failure& failure) {
        // The whole list of names is compared, in order, so a column name added to the reader's
        // message has to be added here too. This message begins with the path, not with "Cannot
        // read", so FailureOf's callers' pattern doesn't fit it.
        EXPECT_EQ(failure.description(),
                  csv + QString::fromUtf8(
                            " has no coordinate columns: looked for X in x, lon, long, lng, "
                            "longitude, easting, x_coord, xcoord, point_x, for Y in y, lat, "
                            "latitude, northing, y_coord, ycoord, point_y and for geometry as WKT "
                            "in wkt, geom, geometry, the_geom, wkt_geom"));
    }
}

}  // namespace
}  // namespace tarvik::catalog
