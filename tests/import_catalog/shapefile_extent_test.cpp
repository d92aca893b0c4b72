// A shapefile's extent against GDAL's own scan of its geometries, on files
// whose bytes lie in each way a record or index can: the records reader
// reads what it can vouch for and hands the rest to GDAL.

#include <cpl_error.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/shapefile/shapefile_records.h"
#include "tests/import_catalog/gdal_layer_scan.h"
#include "tests/import_catalog/shapefile_bytes.h"
#include "tests/import_catalog/true_extent_fixtures.h"
#include "tests/support/fixture_writing.h"

namespace tarvik::catalog {
namespace {

using namespace tarvik::testing;
using Outcome = ShapefileRecords::Outcome;

// Both values go into record bytes by hand, since a shapefile's doubles can hold them although no
// real coordinate is NaN or infinite. The cases below put them in boxes, vertices, points, Z and M
// to see which of them make the reader give a file up.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What GDAL's scan of every feature's geometry gives: an extent, nothing, or
// the message it ends with.
struct GdalScan {
    // At most one of extent and failure is filled by ScanWithGdal. With both empty, GDAL found no
    // geometry, or did not open the file and raised no error.
    std::optional<Extent> extent;
    ZmRanges ranges;
    std::string failure;  // empty when GDAL read every feature
};

// GDAL calls this for each error raised while it is on top of the handler stack. The user data
// must be the string pushed with it. Warnings are dropped, and only the first failure is kept, as
// later ones are often consequences of it.
void CPL_STDCALL KeepFailure(CPLErr level, CPLErrorNum, const char* message) {
    auto* failure = static_cast<std::string*>(CPLGetErrorHandlerUserData());
    if (level >= CE_Failure && failure->empty()) *failure = message;
}

// Opens the file with GDAL and scans its first layer, with errors diverted into the result. A
// vertex that is not finite counts as a failure too, so that callers have one field to check.
GdalScan ScanWithGdal(const QString& path) {
    static std::once_flag registered;
    // Registration is process-wide and needed once, however many cases call this function.
    std::call_once(registered, [] { GDALAllRegister(); });
    GdalScan scan;
    // The handler holds a pointer into scan, so scan is declared first and outlives it. The
    // dataset is declared after pop, so it closes while the handler is still installed.
    CPLPushErrorHandlerEx(KeepFailure, &scan.failure);
    // The handler stack belongs to the thread, not to this call. Popping in a destructor keeps it
    // balanced on the early return and on an exception as well.
    struct Pop {
        ~Pop() { CPLPopErrorHandler(); }
    } pop;
    const GDALDatasetUniquePtr dataset(
        GDALDataset::Open(LocalPath(path).c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    // A file GDAL does not open leaves without an extent. If the handler kept a message,
    // ExpectAgreement asks for that message; if not, it treats the file as one without geometries.
    if (!dataset) return scan;
    // The callback lets the scan see that an error has been kept, which the layer's own iteration
    // does not tell apart from its end.
    const LayerScan layer = ScanLayer(*dataset->GetLayer(0), [&] { return !scan.failure.empty(); });
    // This wins over a message kept by the handler. ExpectAgreement looks for this exact wording
    // in the catalog's failure, so the two texts must change together.
    if (layer.notFinite)
        scan.failure =
            "feature " + std::to_string(*layer.notFinite) + " has coordinates that are not finite";
    else if (scan.failure.empty()) {
        // Copied only when nothing failed, so that an extent of just the features read before an
        // error is never compared.
        scan.extent = layer.extent;
        scan.ranges = layer.ranges;
    }
    return scan;
}

// The catalog's extent and ranges, or the description of the failure it
// raises.
struct Read {
    // Unlike in GdalScan, both fields can be empty without an error: that is a read which returned
    // no value. ExpectAgreement does not accept it for a file without geometries, where it wants a
    // described failure.
    std::optional<Extent> extent;
    ZmRanges ranges;
    QString failure;
};

// Turns the catalog's exception into a value, so that ExpectAgreement can compare success and
// failure alike. Only Failure is caught; another exception goes up and fails the test.
Read ReadTarvik(const QString& path) {
    try {
        const std::optional<DatasetExtent> read = ReadDatasetExtent(path, {});
        if (!read) return {};
        return {read->extent, read->ranges, {}};
    } catch (const Failure& failure) {
        return {std::nullopt, {}, failure.description()};
    }
}

// Tarvik gives GDAL's extent, or fails with GDAL's message; with no
// geometries, both have nothing.
void ExpectAgreement(const QString& shp) {
    // GDAL's result is taken first and picks the branch: its failure, its extent, or nothing. The
    // expected values therefore come from the installed GDAL and are not written down in the
    // cases.
    const GdalScan gdal = ScanWithGdal(shp);
    const Read ours = ReadTarvik(shp);
    if (!gdal.failure.empty()) {
        EXPECT_FALSE(ours.extent) << "GDAL fails with: " << gdal.failure;
        // Containment is enough, since the catalog's description may say more around GDAL's
        // message.
        EXPECT_TRUE(ours.failure.contains(QString::fromStdString(gdal.failure)))
            << ours.failure.toStdString() << " does not give GDAL's " << gdal.failure;
    } else if (gdal.extent) {
        // ASSERT, not EXPECT, because the next line dereferences our extent. It leaves this helper
        // only, so the calling test runs on.
        ASSERT_EQ(ours.extent, gdal.extent) << ours.failure.toStdString();
        // Comparison by value cannot see the sign, as -0.0 == 0.0. The bits are compared as well,
        // so that a minimum of 0 against one of -0 is an error.
        EXPECT_EQ(ExtentBits(*ours.extent), ExtentBits(*gdal.extent)) << "a zero's sign differs";
        EXPECT_EQ(RangeBits(ours.ranges.z), RangeBits(gdal.ranges.z)) << "Z ranges differ";
        EXPECT_EQ(RangeBits(ours.ranges.m), RangeBits(gdal.ranges.m)) << "M ranges differ";
    } else {
        EXPECT_FALSE(ours.extent);
        EXPECT_FALSE(ours.failure.isEmpty()) << "no geometries, yet no failure";
    }
}

// Runs the records reader alone. ReadTarvik cannot show whether it read the file itself or handed
// it to GDAL, since both ways are meant to end in the same extent.
Outcome RecordsOutcome(const QString& shp) {
    return ReadShapefileRecordFiles(shp, [](double) { return true; }).outcome;
}

// Shape type codes of the shapefile format. The Z form of a plane type is 10 higher and the M form
// 20 higher: polygon 5, 15 and 25. Multipoint with Z is thus 8 + 10 = 18, written as a number in
// the case that uses it.
constexpr std::int32_t kPoint = 1, kLine = 3, kPolygon = 5, kMultiPoint = 8, kPointZ = 11,
                       kPolygonZ = 15, kPointM = 21, kPolygonM = 25, kMultiPatch = 31;

// Both squares run clockwise, the direction of an outer ring in a shapefile, and repeat their
// first vertex at the end. They lie apart, so leaving either one out changes the extent.
const Vertices kSquare{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}};
const Vertices kFarSquare{{100, 100}, {100, 110}, {110, 110}, {110, 100}, {100, 100}};
// Built from kPolygon and the squares above, so these must stay below them: constants that need
// code to run are initialised in order of definition. Each content is 44 + 4 + 5 * 16 = 128 bytes:
// fixed part, one part start, five vertices.
const QByteArray kNear = PartsRecord(kPolygon, {0}, kSquare);
const QByteArray kFar = PartsRecord(kPolygon, {0}, kFarSquare);

// One file and what is expected of the reader. The name becomes part of the test's name, so it
// must be unique in the list and hold only letters, digits and underscores.
struct FileCase {
    const char* name;
    // A function and not the bytes, so that a case is built inside its own test. Many cases run
    // GDAL's writer, which should not happen while the tests are being registered.
    std::function<ShapefileBytes()> make;
    Outcome records;  // what the records reader makes of the files
};

class ShapefileAgreementTest : public ::testing::TestWithParam<FileCase> {};

// The two checks need each other. Agreement alone would pass if the reader handed every file to
// GDAL, and the outcome alone would say nothing of the numbers.
TEST_P(ShapefileAgreementTest, GivesGdalsScan) {
    QTemporaryDir folder;
    const QString shp = QDir(folder.path()).filePath(QStringLiteral("case.shp"));
    WriteShapefile(shp, GetParam().make());
    EXPECT_EQ(RecordsOutcome(shp), GetParam().records);
    ExpectAgreement(shp);
}

// The header says polygon whatever the records are, which lets a case slip in a null shape or a
// record of another type.
ShapefileBytes Polygons(const std::vector<QByteArray>& records) {
    return MakeShapefile(kPolygon, records);
}

// The files GDAL's own writer makes of one feature per WKT geometry.
ShapefileBytes WrittenByGdal(const std::vector<std::string>& wkts,
                             std::initializer_list<const char*> layerOptions = {}) {
    // The folder goes when the function returns, so the files are taken into memory here. Only
    // these three are carried over; anything else the driver writes beside them is dropped.
    QTemporaryDir folder;
    const QDir dir(folder.path());
    WriteWktLayer("ESRI Shapefile", dir.filePath(QStringLiteral("gdal.shp")), wkts, layerOptions);
    return {ReadBytes(dir.filePath(QStringLiteral("gdal.shp"))),
            ReadBytes(dir.filePath(QStringLiteral("gdal.shx"))),
            ReadBytes(dir.filePath(QStringLiteral("gdal.dbf")))};
}

// One PolygonZM feature of four vertices: the byte of its Z and M values
// in the .shp, and the length of its content.
const std::string kSquareZM = "POLYGON ZM ((0 0 1 5,0 10 2 6,10 10 3 7,0 0 1 5))";
const std::string kFarSquareZM = "POLYGON ZM ((100 100 -4 9,100 110 2 8,110 110 3 1,100 100 -4 9))";
// A .shp starts with a 100-byte header, and each record with 8 bytes of number and length, so the
// first content is at byte 108.
constexpr qsizetype kFirstContent = 100 + 8, kFirstRingPoints = 4;
// Type, box and two counts take 44 bytes, one part start 4, the vertices 16 each, and the Z
// minimum and maximum 16 before the values: 108 + 44 + 4 + 64 + 16 = 236.
constexpr qsizetype kFirstZ = kFirstContent + 44 + 4 + 16 * kFirstRingPoints + 16;
// Each vertex has X, Y, Z and M at 8 bytes, and the Z and M ranges add 32: 44 + 4 + 128 + 32 = 208
// bytes. The content ends at byte 316, where the last M value does.
constexpr std::int32_t kSquareZMLength = 44 + 4 + 32 * kFirstRingPoints + 32;
// Holds only for a first record of one ring with four vertices, such as kSquareZM. Vertex 1 has
// its Z at 236 + 8 = 244.
qsizetype FirstRingZ(int vertex) { return kFirstZ + 8 * vertex; }
// The M values follow the four Z values and their own 16-byte range, so vertex 0 is at 236 + 32 +
// 16 = 284 and vertex 2 at 300.
qsizetype FirstRingM(int vertex) { return kFirstZ + 8 * kFirstRingPoints + 16 + 8 * vertex; }

// Overwrites eight bytes in a copy of the files. Lengths stay the same and so does the range
// stored in the record, which then no longer describes its values.
ShapefileBytes WithValue(ShapefileBytes files, qsizetype at, double value) {
    // The swap is done on the integer bits: a double with its bytes reversed might not survive
    // being held as a double.
    const auto bits = qToLittleEndian(std::bit_cast<std::uint64_t>(value));
    files.shp.replace(at, 8, reinterpret_cast<const char*>(&bits), 8);
    return files;
}

// Found cases test the reader's own numbers; for Inconsistent ones the final answer must still
// match GDAL's. Several cases place a vertex or box far out, so that counting it wrongly moves the
// extent.
INSTANTIATE_TEST_SUITE_P(
    Files, ShapefileAgreementTest,
    ::testing::Values(
        FileCase{"Intact",
                 [] {
                     return Polygons({kNear, kFar});
                 },
                 Outcome::Found},
        FileCase{"SignedZeros",
                 [] {
                     // X meets -0 first and Y meets 0 first, so under the rule for one ring, given
                     // below, the minimum is -0 in X and 0 in Y.
                     return Polygons({PartsRecord(
                         kPolygon, {0}, {{-0.0, 0.0}, {0.0, 5}, {3, -0.0}, {-0.0, 0.0}})});
                 },
                 Outcome::Found},
        // A zero bound keeps the sign GDAL's merges give it: the first zero
        // along a line or ring, the later between points, parts and
        // features; rings that disagree on it are GDAL's to sort.
        FileCase{"SignedZerosAcrossPointsNegativeFirst",
                 [] {
                     // The later point decides, so all four bounds end as 0. The next case has the
                     // order reversed and ends with minima of -0; together they rule out a fixed
                     // preference for one sign.
                     return WrittenByGdal({"POINT (-0 -0)", "POINT (0 0)"});
                 },
                 Outcome::Found},
        FileCase{"SignedZerosAcrossPointsPositiveFirst",
                 [] {
                     return WrittenByGdal({"POINT (0 0)", "POINT (-0 -0)", "POINT (3 3)"});
                 },
                 Outcome::Found},
        FileCase{"SignedZerosAcrossLines",
                 [] {
                     // Here the zeros are upper bounds. The lines' X maxima are -0, 0 and 0, the
                     // last from a line that holds both zeros and keeps its first. The Y maxima
                     // are -0, 0 and -3. Both maxima end as 0.
                     return WrittenByGdal({"LINESTRING (-0 -0,-1 -1)", "LINESTRING (0 0,-2 -2)",
                                           "LINESTRING (0 -3,-0 -4)"});
                 },
                 Outcome::Found},
        FileCase{"SignedZerosWithinALine",
                 [] { return WrittenByGdal({"LINESTRING (-0 0,0 -0,5 -0,-0 0)"}); },
                 Outcome::Found},
        FileCase{"SignedZerosWithinAMultiPoint",
                 [] { return WrittenByGdal({"MULTIPOINT ((-0 -0),(0 0),(1 1))"}); },
                 Outcome::Found},
        FileCase{"SignedZerosAcrossLineParts",
                 [] {
                     // Both levels at once. In the second feature the last part has X values 0 and
                     // -0 and keeps 0, while its Y minimum of -0 replaces the first part's 0. The
                     // minimum is 0 in X and -0 in Y.
                     return WrittenByGdal({"MULTILINESTRING ((-0 1,1 2),(0 3,2 4),(3 -0,4 1))",
                                           "MULTILINESTRING ((5 0,6 1),(0 -0,-0 1))"});
                 },
                 Outcome::Found},
        FileCase{"SignedZerosAcrossPolygons",
                 [] {
                     return WrittenByGdal(
                         {"POLYGON ((-0 1,-0 2,1 2,1 1,-0 1))", "POLYGON ((0 3,0 4,1 4,1 3,0 3))"});
                 },
                 Outcome::Found},
        FileCase{"SignedZerosOfRingsAgreeing",
                 [] {
                     // Both rings have -0 as their least X, so the order in which they are merged
                     // cannot change the sign and the reader can answer.
                     return WrittenByGdal(
                         {"MULTIPOLYGON (((-0 1,-0 2,1 2,1 1,-0 1)),"
                          "((-0 3,-0 4,1 4,1 3,-0 3)))"});
                 },
                 Outcome::Found},
        FileCase{"SignedZerosOfRingsDisagreeing",
                 [] {
                     // The first feature's rings have -0 and 0 as their least X, so the sign
                     // depends on the order of merging. The second feature has its only zeros in
                     // one ring.
                     return WrittenByGdal(
                         {"MULTIPOLYGON (((-0 1,-0 2,1 2,1 1,-0 1)),"
                          "((0 3,0 4,1 4,1 3,0 3)))",
                          "POLYGON ((0 0,0 9,9 9,9 0,0 0),"
                          "(1 1,2 1,2 2,1 2,1 1))"});
                 },
                 Outcome::Inconsistent},
        FileCase{"BoxSmallerThanPoints",
                 [] {
                     // The stored box would give a minimum of 1 where the vertices give 0. The
                     // extent has to come from the vertices, in this case and the two after it.
                     return Polygons({WithBox(kNear, {1, 1, 2, 2}), kFar});
                 },
                 Outcome::Found},
        FileCase{"BoxInverted",
                 [] {
                     return Polygons({WithBox(kNear, {10, 10, 0, 0}), kFar});
                 },
                 Outcome::Found},
        FileCase{"BoxNotFinite",
                 [] {
                     return Polygons({WithBox(kNear, {kNaN, -kInf, kInf, kNaN}), kFar});
                 },
                 Outcome::Found},
        FileCase{"PolygonWithoutPointsFarBox",
                 [] {
                     // A record without vertices adds nothing, whatever its box says: the extent
                     // stays at 0 to 10.
                     return Polygons(
                         {kNear, WithBox(PartsRecord(kPolygon, {}, {}), {1e6, 1e6, 2e6, 2e6})});
                 },
                 Outcome::Found},
        FileCase{"NoPartsFivePoints",
                 [] {
                     // Five vertices that belong to no ring.
                     return Polygons({kNear, PartsRecord(kPolygon, {}, kFarSquare)});
                 },
                 Outcome::Inconsistent},
        FileCase{"OnePartNoPoints",
                 [] {
                     // The part starts at vertex 0, but there is no vertex 0.
                     return Polygons({kNear, PartsRecord(kPolygon, {0}, {})});
                 },
                 Outcome::Inconsistent},
        FileCase{"FirstPartPastTheStart",
                 [] {
                     // Vertices 0 and 1 come before the first part and belong to no ring.
                     return Polygons({kNear, PartsRecord(kPolygon, {2}, kFarSquare)});
                 },
                 Outcome::Inconsistent},
        FileCase{"PartsFalling",
                 [] {
                     return Polygons({kNear, PartsRecord(kPolygon, {0, 3, 2}, kFarSquare)});
                 },
                 Outcome::Inconsistent},
        FileCase{"PartPastThePoints",
                 [] {
                     // The second start equals the vertex count of 5; the last valid index is 4.
                     return Polygons({kNear, PartsRecord(kPolygon, {0, 5}, kFarSquare)});
                 },
                 Outcome::Inconsistent},
        FileCase{"DegenerateRingsKept",
                 [] {
                     // Rings of one, two and one vertex. Each sets a bound: 200 is the greatest Y,
                     // 301 the greatest X, -6 the least Y. Dropping any of them as too short to be
                     // a ring would show.
                     return Polygons(
                         {kNear, PartsRecord(kPolygon, {0, 1, 3},
                                             {{200, 200}, {300, -5}, {301, -5}, {300, -6}})});
                 },
                 Outcome::Found},
        FileCase{"LengthLiesShort",
                 [] {
                     ShapefileBytes files = Polygons({kNear, kFar});
                     // 128 - 32 = 96 bytes leave room for three vertices, while the record's count
                     // says five.
                     SetRecordLength(files, 1, std::int32_t(kFar.size()) - 32);
                     return files;
                 },
                 Outcome::Inconsistent},
        FileCase{"LengthLiesLong",
                 [] {
                     // Eight bytes more than the counts call for: 136 instead of 128.
                     return Polygons({kNear, kFar + QByteArray(8, '\0')});
                 },
                 Outcome::Inconsistent},
        FileCase{"ShxCountStale",
                 [] {
                     ShapefileBytes files = Polygons({kNear, kFar});
                     // The index counts one record where the .shp holds two; the next case counts
                     // five where the index holds two.
                     SetIndexedRecords(files, 1);
                     return files;
                 },
                 Outcome::Inconsistent},
        FileCase{"ShxCountPastItsEnd",
                 [] {
                     ShapefileBytes files = Polygons({kNear, kFar});
                     SetIndexedRecords(files, 5);
                     return files;
                 },
                 Outcome::Inconsistent},
        FileCase{"NullShapesBetween",
                 [] {
                     return Polygons({NullRecord(), kNear, NullRecord(), kFar});
                 },
                 Outcome::Found},
        FileCase{"OnlyNullShapes",
                 [] {
                     // No error and no geometry, so ExpectAgreement takes its last branch and
                     // wants a failure from the catalog.
                     return Polygons({NullRecord(), NullRecord()});
                 },
                 Outcome::NoShapes},
        FileCase{"NoRecords", [] { return Polygons({}); }, Outcome::NoShapes},
        FileCase{"ZeroByteFiles",
                 [] {
                     ShapefileBytes files = Polygons({});
                     // Only the .shp and .shx are emptied; the table stays as it was.
                     files.shp.clear();
                     files.shx.clear();
                     return files;
                 },
                 Outcome::Inconsistent},
        FileCase{"LineWithoutPointsFarBox",
                 [] {
                     return MakeShapefile(
                         kLine, {WithBox(PartsRecord(kLine, {}, {}), {-1e9, -1e9, 1e9, 1e9}),
                                 PartsRecord(kLine, {0}, {{1, 2}, {3, 4}})});
                 },
                 Outcome::Found},
        FileCase{"DeletedRow",
                 [] {
                     // A deleted row is marked in the .dbf alone. GDAL leaves such rows out, so
                     // the extent of all records in the .shp would not be the one its scan gives.
                     return MakeShapefile(kPolygon, {kNear, kFar}, {1});
                 },
                 Outcome::Inconsistent},
        FileCase{"RecordOfAnotherType",
                 [] {
                     return Polygons({kNear, PointRecord(kPoint, 500, 500)});
                 },
                 Outcome::Inconsistent},
        FileCase{"PolygonNaNVertex",
                 [] {
                     // The vertex with NaN in X has 500 in Y, well above the 110 of the other
                     // record, so it matters whether it is counted. The reader leaves that to
                     // GDAL.
                     return Polygons(
                         {PartsRecord(kPolygon, {0}, {{0, 0}, {kNaN, 500}, {10, 10}, {0, 0}}),
                          kFar});
                 },
                 Outcome::Inconsistent},
        FileCase{"PolygonInfiniteVertex",
                 [] {
                     return Polygons({kNear, PartsRecord(kPolygon, {0},
                                                         {{0, 0}, {kInf, 5}, {10, 10}, {0, 0}})});
                 },
                 Outcome::Inconsistent},
        // Some records with M values and some without: GDAL's to judge.
        FileCase{"PolygonZWithAndWithoutMeasures",
                 [] {
                     return MakeShapefile(kPolygonZ, {PartsRecord(kPolygonZ, {0}, kSquare, true),
                                                      PartsRecord(kPolygonZ, {0}, kFarSquare)});
                 },
                 Outcome::Inconsistent},
        FileCase{"PolygonZWithoutMeasures",
                 [] {
                     return MakeShapefile(kPolygonZ, {PartsRecord(kPolygonZ, {0}, kSquare),
                                                      PartsRecord(kPolygonZ, {0}, kFarSquare)});
                 },
                 Outcome::Found},
        FileCase{"PolygonsZMByGdal",
                 [] {
                     // Z runs from -4 to 3 and M from 1 to 9, with the least value of each in the
                     // second polygon, so the ranges must be merged across records.
                     return WrittenByGdal({kSquareZM, kFarSquareZM});
                 },
                 Outcome::Found},
        FileCase{"PolygonZNaNZ",
                 [] { return WithValue(WrittenByGdal({kSquareZM}), FirstRingZ(1), kNaN); },
                 Outcome::Inconsistent},
        FileCase{"PolygonZInfiniteM",
                 [] { return WithValue(WrittenByGdal({kSquareZM}), FirstRingM(2), -kInf); },
                 Outcome::Inconsistent},
        FileCase{
            "PolygonZNoDataM",
            [] {
                // The format takes any M below -1e38 as no data, so the value is finite but must
                // not be read as a measure.
                return WithValue(WrittenByGdal({kSquareZM, kFarSquareZM}), FirstRingM(0), -1e39);
            },
            Outcome::Inconsistent},
        FileCase{"PolygonZLengthShortOfItsM",
                 [] {
                     ShapefileBytes files = WrittenByGdal({kSquareZM});
                     // 208 - 8 = 200 bytes cut the last M value off the record.
                     SetRecordLength(files, 0, kSquareZMLength - 8);
                     return files;
                 },
                 Outcome::Inconsistent},
        FileCase{"PolygonZLengthPastItsM",
                 [] {
                     ShapefileBytes files = WrittenByGdal({kSquareZM});
                     // The record is the last one, so bytes added at the end of the file become
                     // part of it once its length says 216.
                     files.shp.append(8, '\0');
                     SetRecordLength(files, 0, kSquareZMLength + 8);
                     return files;
                 },
                 Outcome::Inconsistent},
        FileCase{"SignedZeroZAcrossPolygons",
                 [] {
                     return WrittenByGdal({"POLYGON Z ((0 0 -0,0 10 -0,10 10 5,0 0 -0))",
                                           "POLYGON Z ((20 0 0,20 10 0,30 10 5,20 0 0))"});
                 },
                 Outcome::Found},
        FileCase{
            "SignedZeroMAcrossLineParts",
            [] { return WrittenByGdal({"MULTILINESTRING M ((0 0 0,1 1 4),(2 2 -0,3 3 -0))"}); },
            Outcome::Found},
        // GDAL writes an M of no data where the source has none, and then
        // declares a layer without M.
        FileCase{"PointsMOfNoDataByGdal",
                 [] {
                     return WrittenByGdal({"POINT (1 2)", "POINT (3 4)"}, {"SHPT=POINTM"});
                 },
                 Outcome::Inconsistent},
        FileCase{"LinesZMOfNoDataByGdal",
                 [] { return WrittenByGdal({"LINESTRING Z (1 2 3,4 5 6)"}, {"SHPT=ARCZ"}); },
                 Outcome::Found},
        FileCase{"MultiPointZWithoutMeasures",
                 [] {
                     return MakeShapefile(18, {MultiPointRecord(18, {{1, 2}, {3, 4}}),
                                               MultiPointRecord(18, {{5, 6}})});
                 },
                 Outcome::Found},
        FileCase{"PointZWithoutItsMeasure",
                 [] {
                     return WrittenByGdal({"POINT Z (1 2 3)", "POINT Z (4 5 -6)"});
                 },
                 Outcome::Found},
        // GDAL takes a polygon's rings in the order it sorts them into.
        FileCase{"ZeroZAcrossRingsOfOneSign",
                 [] {
                     // Every least Z here is 0 with the same sign, so the order of the rings does
                     // not matter. In the next case the inner ring has -0 and it does.
                     return WrittenByGdal(
                         {"POLYGON ZM ((0 0 0 0,0 10 0 0,10 10 3 0,0 0 0 0),"
                          "(1 1 0 0,2 1 0 0,2 2 0 0,1 1 0 0))"});
                 },
                 Outcome::Found},
        FileCase{"SignedZeroZAcrossRings",
                 [] {
                     return WrittenByGdal(
                         {"POLYGON Z ((0 0 0,0 10 0,10 10 3,0 0 0),"
                          "(1 1 -0,2 1 -0,2 2 -0,1 1 -0))"});
                 },
                 Outcome::Inconsistent},
        FileCase{"PolygonZWithoutItsZ",
                 [] {
                     // The first record is a plain polygon in a file of polygons with Z: its type
                     // differs from the header's, and it has no Z values to read.
                     return MakeShapefile(kPolygonZ, {PartsRecord(kPolygon, {0}, kSquare),
                                                      PartsRecord(kPolygonZ, {0}, kFarSquare)});
                 },
                 Outcome::Inconsistent},
        // An M type's record without its M values.
        FileCase{"PolygonMWithAndWithoutMeasures",
                 [] {
                     return MakeShapefile(kPolygonM, {PartsRecord(kPolygonM, {0}, kSquare, true),
                                                      PartsRecord(kPolygonM, {0}, kFarSquare)});
                 },
                 Outcome::Inconsistent},
        // GDAL leaves out the vertices of a strip too short for a triangle.
        FileCase{"MultiPatchShortStrip",
                 [] {
                     Vertices points = kSquare;
                     points.insert(points.end(), {{500, 500}, {600, 600}});
                     // Part type 5 is a ring and 0 a triangle strip. The strip has only the two
                     // vertices from index 5 on, and counting them would stretch the extent from
                     // 10 to 600.
                     return MakeShapefile(kMultiPatch, {MultiPatchRecord({0, 5}, {5, 0}, points)});
                 },
                 Outcome::Inconsistent},
        FileCase{"LinesOfOneAndTwoParts",
                 [] {
                     // A line or part of one vertex still counts. The lone (5, 5) gives the
                     // greatest X and the last part's (3, 9) the greatest Y, so the extent is 1,
                     // -1 to 5, 9.
                     return MakeShapefile(kLine,
                                          {PartsRecord(kLine, {0}, {{5, 5}}),
                                           PartsRecord(kLine, {0, 2}, {{1, -1}, {2, 2}, {3, 9}})});
                 },
                 Outcome::Found},
        FileCase{"MultiPointWithoutPointsFarBox",
                 [] {
                     return MakeShapefile(
                         kMultiPoint,
                         {WithBox(MultiPointRecord(kMultiPoint, {}), {-1e9, -1e9, 1e9, 1e9}),
                          MultiPointRecord(kMultiPoint, {{5, 5}, {-3, 8}})});
                 },
                 Outcome::Found},
        FileCase{"MultiPointNaN",
                 [] {
                     return MakeShapefile(kMultiPoint,
                                          {MultiPointRecord(kMultiPoint, {{1, 1}, {kNaN, 9}}),
                                           MultiPointRecord(kMultiPoint, {{5, 5}})});
                 },
                 Outcome::Inconsistent},
        FileCase{"PointNaNX",
                 [] {
                     // Unlike a NaN vertex in a polygon or multipoint, one in a single point does
                     // not make the reader give up. The other coordinate, 50, lies far from the
                     // rest, so counting it differently from GDAL would show. The next case has X
                     // and Y the other way round.
                     return MakeShapefile(kPoint,
                                          {PointRecord(kPoint, 1, 2), PointRecord(kPoint, kNaN, 50),
                                           PointRecord(kPoint, 3, 4)});
                 },
                 Outcome::Found},
        FileCase{"PointZNaNY",
                 [] {
                     return MakeShapefile(
                         kPointZ, {PointRecord(kPointZ, 1, 2), PointRecord(kPointZ, 50, kNaN),
                                   PointRecord(kPointZ, 3, 4)});
                 },
                 Outcome::Found},
        FileCase{"PointsAllNaN",
                 [] { return MakeShapefile(kPointM, {PointRecord(kPointM, kNaN, kNaN)}); },
                 Outcome::NoShapes},
        FileCase{"PointInfinite",
                 [] {
                     // An infinite point has an outcome of its own. ScanWithGdal reports it as a
                     // failure naming the feature, and the catalog's message must contain the same
                     // text.
                     return MakeShapefile(
                         kPoint, {PointRecord(kPoint, 1, 2), PointRecord(kPoint, kInf, 50)});
                 },
                 Outcome::NotFinite}),
    [](const auto& info) { return std::string(info.param.name); });

// Random geometries of every kind GDAL writes to a shapefile, and their
// vertices' extent as GDAL reads them back; the records reader must read
// them itself and agree.
enum class Shape { Point, Line, Ring };

// Vertices around (cx, cy) in parentheses: one for a point, 2 to 40 for a
// line, 3 to 40 and the first again for a ring.
std::string RandomVertices(std::mt19937& random, Shape shape, bool z, bool m) {
    // Each call draws a new centre and scatters the vertices within 5000 of it. Z and M are added
    // to the text only when asked for, and then take numbers from the same generator.
    std::uniform_real_distribution<double> east(-2e6, 2e6), north(-9e6, 9e6), radius(1e-3, 5e3),
        height(-500, 9000), measure(0, 1e5);
    const int count = shape == Shape::Point ? 1
                                            : std::uniform_int_distribution<int>(
                                                  shape == Shape::Ring ? 3 : 2, 40)(random);
    const double cx = east(random), cy = north(random);
    std::string text = "(", first;
    for (int i = 0; i < count; ++i) {
        // The angle grows evenly and only the radius varies. With at least three vertices no step
        // exceeds a third of a turn, so a ring goes around its centre without crossing itself.
        const double angle = 6.283185307179586 * i / count, r = radius(random);
        std::string vertex = std::to_string(cx + r * std::cos(angle)) + " " +
                             std::to_string(cy + r * std::sin(angle)) +
                             (z ? " " + std::to_string(height(random)) : "") +
                             (m ? " " + std::to_string(measure(random)) : "");
        // The first vertex is kept as text, so the closing one repeats it exactly, Z and M
        // included. Drawing it anew would leave the ring open.
        if (i == 0) first = vertex;
        text += (i ? ", " : "") + vertex;
    }
    return text + (shape == Shape::Ring ? ", " + first : "") + ")";
}

struct GeneratedCase {
    const char* name;
    const char* tag;  // the WKT type name with its dimensions
    Shape shape;
    // Read only for Shape::Ring; other shapes put 0 here.
    int rings;  // per polygon
    int parts;  // per geometry: a multi type when above 1
    bool z, m;
    // Null leaves the choice to the driver. A given type can add a dimension the geometries lack
    // or drop one they have.
    const char* shapeType = nullptr;  // the SHPT layer option, when given
};

class ShapefileGeneratedTest : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(ShapefileGeneratedTest, RecordsGiveGdalsExtent) {
    const GeneratedCase& c = GetParam();
    // A fixed seed, so that a failure can be run again with the same geometries.
    std::mt19937 random(20261218);
    std::vector<std::string> wkts;
    for (int feature = 0; feature < 200; ++feature) {
        // True for features 5, 22 and so on up to 192: 12 of the 200.
        if (feature % 17 == 5) {
            wkts.emplace_back();  // a null shape now and then
            continue;
        }
        std::string parts;
        for (int p = 0; p < c.parts; ++p) {
            std::string part = RandomVertices(random, c.shape, c.z, c.m);
            if (c.shape == Shape::Ring) {
                // The first ring is already in part, so this adds the other rings - 1. Each draws
                // its own centre and need not lie inside the first.
                for (int r = 1; r < c.rings; ++r)
                    part += ", " + RandomVertices(random, c.shape, c.z, c.m);
                part = "(" + part + ")";
            }
            parts += (p ? ", " : "") + part;
        }
        // A multi type needs one more pair of parentheses around its parts. Two points become ((1
        // 2), (3 4)), while a single one stays (1 2).
        wkts.push_back(std::string(c.tag) + " " + (c.parts > 1 ? "(" + parts + ")" : parts));
    }
    QTemporaryDir folder;
    const QString shp = QDir(folder.path()).filePath(QStringLiteral("generated.shp"));
    // Holds the text that the c_str() below points into, so it must live until the layer is
    // written.
    const std::string option = c.shapeType ? std::string("SHPT=") + c.shapeType : std::string();
    if (c.shapeType)
        WriteWktLayer("ESRI Shapefile", shp, wkts, {option.c_str()});
    else
        WriteWktLayer("ESRI Shapefile", shp, wkts);
    const ShapefileRecords records = ReadShapefileRecordFiles(shp, [](double) { return true; });
    // Checked before the numbers: had the reader passed the file on, comparing GDAL with itself
    // would prove nothing.
    ASSERT_EQ(records.outcome, Outcome::Found) << "the records reader handed the file to GDAL";
    const OGREnvelope& e = records.extent;
    EXPECT_EQ(ExtentBits(Extent{e.MinX, e.MinY, e.MaxX, e.MaxY}),
              ExtentBits(GdalGeometriesExtent(shp)));
    const GdalScan gdal = ScanWithGdal(shp);
    ASSERT_TRUE(gdal.failure.empty()) << gdal.failure;
    const Read ours = ReadTarvik(shp);
    // No separate check that ReadTarvik succeeded is needed for layers with Z or M: a failure
    // leaves its ranges empty, which differs from GDAL's.
    EXPECT_EQ(RangeBits(ours.ranges.z), RangeBits(gdal.ranges.z)) << "Z ranges differ";
    EXPECT_EQ(RangeBits(ours.ranges.m), RangeBits(gdal.ranges.m)) << "M ranges differ";
    // Guards against two empty ranges agreeing. Where a layer type is given, it decides: ARCZ has
    // Z although its lines were given none, and MULTIPOINTM has none although its points were.
    EXPECT_EQ(bool(gdal.ranges.z), c.shapeType ? std::string(c.shapeType).ends_with('Z') : c.z);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ShapefileGeneratedTest,
    ::testing::Values(
        GeneratedCase{"Points", "POINT", Shape::Point, 0, 1, false, false},
        GeneratedCase{"PointsZM", "POINT ZM", Shape::Point, 0, 1, true, true},
        GeneratedCase{"PointsM", "POINT M", Shape::Point, 0, 1, false, true},
        GeneratedCase{"MultiPointsZ", "MULTIPOINT Z", Shape::Point, 0, 6, true, false},
        GeneratedCase{"MultiPointsM", "MULTIPOINT M", Shape::Point, 0, 6, false, true},
        GeneratedCase{"Lines", "LINESTRING", Shape::Line, 0, 1, false, false},
        GeneratedCase{"LinesZ", "LINESTRING Z", Shape::Line, 0, 1, true, false},
        GeneratedCase{"LinesZM", "LINESTRING ZM", Shape::Line, 0, 1, true, true},
        GeneratedCase{"MultiLinesM", "MULTILINESTRING M", Shape::Line, 0, 4, false, true},
        GeneratedCase{"PolygonsWithHoles", "POLYGON", Shape::Ring, 3, 1, false, false},
        GeneratedCase{"MultiPolygonsZ", "MULTIPOLYGON Z", Shape::Ring, 2, 3, true, false},
        GeneratedCase{"MultiPolygonsZM", "MULTIPOLYGON ZM", Shape::Ring, 1, 5, true, true},
        GeneratedCase{"PolygonsM", "POLYGON M", Shape::Ring, 2, 1, false, true},
        GeneratedCase{"PointsZ", "POINT Z", Shape::Point, 0, 1, true, false},
        GeneratedCase{"MultiPointsZM", "MULTIPOINT ZM", Shape::Point, 0, 6, true, true},
        GeneratedCase{"LinesMAsLinesZ", "LINESTRING M", Shape::Line, 0, 1, false, true, "ARCZ"},
        GeneratedCase{"PolygonsAsPolygonsZ", "POLYGON", Shape::Ring, 1, 1, false, false,
                      "POLYGONZ"},
        GeneratedCase{"MultiPointsZMAsMultiPointsM", "MULTIPOINT ZM", Shape::Point, 0, 3, true,
                      true, "MULTIPOINTM"}),
    [](const auto& info) { return std::string(info.param.name); });

// Enough records for several parts read at once, the least Z of zero
// stored first as 0, then as -0 in a later part: the first read is kept.
TEST(ShapefileRecordsAcrossPartsTest, ZAndMGiveGdalsScan) {
    // Each record is 8 bytes of header and 36 of content, so the .shp comes to about 8.8 MB.
    constexpr int kRecords = 200'000;
    std::vector<QByteArray> records;
    records.reserve(kRecords);
    // Writes as many bytes as the value's type has: four for the shape type, eight for the bits of
    // a double. Passing a plain int for a double would shift all that follows.
    const auto append = [](QByteArray& bytes, auto value) {
        const auto little = qToLittleEndian(value);
        bytes.append(reinterpret_cast<const char*>(&little), sizeof little);
    };
    for (int i = 0; i < kRecords; ++i) {
        QByteArray record;
        append(record, kPointZ);
        // X runs from 0 to 999 and Y from 0 to 199, so each record has a place of its own.
        append(record, std::bit_cast<std::uint64_t>(double(i % 1000)));
        append(record, std::bit_cast<std::uint64_t>(double(i / 1000)));
        // All other values lie from 1 to 977, so the two zeros, at records 7 and 199991, are the
        // only candidates for the minimum.
        const double z = i == 7 ? 0.0 : i == kRecords - 9 ? -0.0 : 1 + i % 977;
        append(record, std::bit_cast<std::uint64_t>(z));
        // The other measures lie from 0 to 12.5. The least one sits in the middle record, away
        // from both ends of the file.
        append(record, std::bit_cast<std::uint64_t>(i == kRecords / 2 ? -3.5 : 0.25 * (i % 51)));
        records.push_back(record);
    }
    QTemporaryDir folder;
    const QString shp = QDir(folder.path()).filePath(QStringLiteral("many.shp"));
    WriteShapefile(shp, MakeShapefile(kPointZ, records));
    const ShapefileRecords read = ReadShapefileRecordFiles(shp, [](double) { return true; });
    ASSERT_EQ(read.outcome, Outcome::Found);
    // Comparing with 0 would pass for -0 too, so the sign is asked for. Keeping the first zero is
    // the opposite of the rule for X and Y between features, where the later one stays.
    EXPECT_FALSE(std::signbit(read.z.min)) << "the later -0 replaced the first 0";
    EXPECT_EQ(read.m.min, -3.5);
    ExpectAgreement(shp);
}

// The counties with their 1974 births as Z, by ogr2ogr, without M and with
// M (all 0: GDAL's tools give a 2D source no other).
TEST(ShapefileRealDataTest, CountiesWithZGiveGdalsRanges) {
    const QString source = QStringLiteral("/usr/lib/R/site-library/sf/shape/nc.shp");
    // The source comes with an R package that need not be installed. A machine without ogr2ogr, by
    // contrast, fails the test below.
    if (!QFile::exists(source)) GTEST_SKIP() << "r-cran-sf is not installed";
    for (const char* dimensions : {"XYZ", "XYZM"}) {
        SCOPED_TRACE(dimensions);
        QTemporaryDir folder;
        const QString shp = QDir(folder.path()).filePath(QStringLiteral("nc.shp"));
        QProcess ogr2ogr;
        // The -zfield option takes each feature's height from the named attribute. The target
        // comes before the source in the arguments.
        ogr2ogr.start(QStringLiteral("ogr2ogr"),
                      {QStringLiteral("-dim"), QString::fromLatin1(dimensions),
                       QStringLiteral("-zfield"), QStringLiteral("BIR74"), shp, source});
        // With its input closed, the program cannot sit waiting for an answer.
        ogr2ogr.closeWriteChannel();
        // Also false when the program could not be started, in which case there is no exit code to
        // look at.
        ASSERT_TRUE(ogr2ogr.waitForFinished(30000)) << "ogr2ogr did not finish";
        ASSERT_EQ(ogr2ogr.exitCode(), 0) << ogr2ogr.readAllStandardError().toStdString();
        const ShapefileRecords records = ReadShapefileRecordFiles(shp, [](double) { return true; });
        ASSERT_EQ(records.outcome, Outcome::Found);
        // The least and greatest BIR74 of the counties, written out as numbers. They check the
        // reader without relying on GDAL's scan, which ExpectAgreement adds below.
        EXPECT_EQ(records.z.min, 248);
        EXPECT_EQ(records.z.max, 21588);
        // M must be reported for XYZM even though every value is 0, and must not be for XYZ.
        EXPECT_EQ(records.m.any, std::string(dimensions) == "XYZM");
        ExpectAgreement(shp);
    }
}

}  // namespace
}  // namespace tarvik::catalog
