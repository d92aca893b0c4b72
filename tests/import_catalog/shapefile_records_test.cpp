// The records reader on a GDAL-written shapefile and on the ways its bytes
// can disagree with the format or with each other.

#include "import/shapefile/shapefile_records.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tests/import_catalog/shapefile_bytes.h"
#include "tests/import_catalog/true_extent_fixtures.h"

namespace tarvik::catalog {
namespace {

using namespace tarvik::testing;
using Outcome = ShapefileRecords::Outcome;

// The whole bytes of one shapefile's three parts, held by value, so a test can patch them at known
// offsets before the reader sees them.
struct Files {
    QByteArray shp, shx, dbf;
};

// Two polygons, 0..10 by 0..5 and 20..30 by 10..15, and a null shape between.
Files PolygonFiles() {
    QTemporaryDir folder;
    const QString shp = QDir(folder.path()).filePath(QStringLiteral("blocks.shp"));
    // The empty text in the middle becomes a feature without geometry, which the format stores as
    // a null shape record; it still has its own entry in the .shx and row in the .dbf.
    WriteWktLayer(
        "ESRI Shapefile", shp,
        {"POLYGON ((0 0, 10 0, 10 5, 0 0))", "", "POLYGON ((20 10, 30 10, 30 15, 20 10))"});
    // The bytes are copied out while the folder still exists; it is deleted when this function
    // returns.
    return {ReadBytes(shp), ReadBytes(QDir(folder.path()).filePath(QStringLiteral("blocks.shx"))),
            ReadBytes(QDir(folder.path()).filePath(QStringLiteral("blocks.dbf")))};
}

// A view, not a copy: the byte array must outlive the span and must not be resized while the span
// is in use.
std::span<const std::uint8_t> Span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

// The callback answers true each time, so a read through here is not cancelled by its caller.
ShapefileRecords Read(const Files& f) {
    return ReadShapefileRecords(Span(f.shp), Span(f.shx), Span(f.dbf), [](double) { return true; });
}

// Fills the four bytes from the last to the first, lowest byte last: 9994 (0x270A) becomes 00 00
// 27 0A. Shapefiles keep the file code, file length, record numbers, offsets and content lengths
// in this order, and shape types and coordinates in little-endian. The array must already reach
// `at + 4`.
void PutBigEndian32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 3; i >= 0; --i, value >>= 8) bytes[at + i] = char(value & 0xff);
}

// The .shp and the .shx both begin with a 100-byte header, so this is also where the first index
// entry sits.
constexpr qsizetype kFirstRecord = 100;
// Past the record header (number and content length, 4 bytes each) and the shape type: 100 + 8 + 4
// = 112.
constexpr qsizetype kFirstBox = kFirstRecord + 8 + 4;

// The expected box needs both polygons: the first gives the minimum 0, 0 and the third the maximum
// 30, 15. A reader that stopped at the null shape would report 10 and 5 as the maximum.
TEST(ShapefileRecordsTest, ReadsTheRecordsPointsSkippingNullShapes) {
    const ShapefileRecords records = Read(PolygonFiles());
    ASSERT_EQ(records.outcome, Outcome::Found);
    EXPECT_EQ(records.extent.MinX, 0);
    EXPECT_EQ(records.extent.MinY, 0);
    EXPECT_EQ(records.extent.MaxX, 30);
    EXPECT_EQ(records.extent.MaxY, 15);
}

// One way to damage the files of PolygonFiles; the name becomes part of the test's name, so it may
// hold no spaces or punctuation.
struct DamageCase {
    const char* name;
    std::function<void(Files&)> damage;
};

class ShapefileRecordsDamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ShapefileRecordsDamageTest, IsInconsistent) {
    Files files = PolygonFiles();
    GetParam().damage(files);
    EXPECT_EQ(Read(files).outcome, Outcome::Inconsistent);
}

// Offsets and lengths in the .shx count 16-bit words, so offset 10 means byte 20, inside the
// 100-byte header. A content length of 2 in the .shp means 4 bytes, while the .shx still gives the
// polygon's full length. Shape type 3 is a polyline in a file of polygons. The point count follows
// the 32-byte box and the 4-byte part count; 127 points would need 2032 bytes, but the record
// holds 4 points. The .dbf count goes from 3 to 9.
INSTANTIATE_TEST_SUITE_P(
    Damage, ShapefileRecordsDamageTest,
    ::testing::Values(
        DamageCase{"ShpCutInTheLastRecord", [](Files& f) { f.shp.chop(9); }},
        DamageCase{"ShpCutInItsHeader", [](Files& f) { f.shp.truncate(60); }},
        DamageCase{"ShxNotWholeEntries", [](Files& f) { f.shx.chop(3); }},
        DamageCase{"ShxEmpty", [](Files& f) { f.shx.clear(); }},
        DamageCase{"WrongFileCode", [](Files& f) { PutBigEndian32(f.shp, 0, 9995); }},
        DamageCase{"OffsetPastTheEnd", [](Files& f) { PutBigEndian32(f.shx, 100, 0x7fffffff); }},
        DamageCase{"OffsetIntoTheHeader", [](Files& f) { PutBigEndian32(f.shx, 100, 10); }},
        DamageCase{"LengthPastTheEnd", [](Files& f) { PutBigEndian32(f.shx, 104, 0xffffffff); }},
        DamageCase{"LengthsDisagree", [](Files& f) { PutBigEndian32(f.shp, kFirstRecord + 4, 2); }},
        DamageCase{"RecordNumberWrong", [](Files& f) { PutBigEndian32(f.shp, kFirstRecord, 7); }},
        DamageCase{"ShapeTypeOfAnotherKind", [](Files& f) { f.shp[kFirstRecord + 8] = 3; }},
        DamageCase{"UnknownFileType",
                   [](Files& f) {
                       // Both headers get the same unknown code, so the outcome can't come from
                       // the two files disagreeing about the type.
                       f.shp[32] = 99;
                       f.shx[32] = 99;
                   }},
        DamageCase{"PointCountPastTheRecord",
                   [](Files& f) { f.shp[kFirstBox + 4 * 8 + 4] = char(0x7f); }},
        DamageCase{"DbfCountDisagrees", [](Files& f) { f.dbf[4] = 9; }},
        DamageCase{"DbfRecordDeleted",
                   [](Files& f) {
                       // Bytes 8 and 9 hold the header length, low byte first. The quint8 casts
                       // keep a byte above 127 from being sign-extended and spoiling the sum.
                       const qsizetype header = quint8(f.dbf[8]) | quint8(f.dbf[9]) << 8;
                       // A row begins with its deletion flag, a space when live and '*' when
                       // deleted, so this marks the first row.
                       f.dbf[header] = '*';
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

// A record's box is written by whoever wrote the file; GDAL reads the
// points, and so does the reader.
TEST(ShapefileRecordsTest, RecordBoxesAreNotTrusted) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The four boxes are reversed, narrower than the points, not finite, and far too wide. The
    // first polygon's points still run from 0 to 10, so the result must be the same for each.
    for (const auto& [minX, maxX] : {std::pair{10.0, 0.0}, std::pair{2.0, 3.0},
                                     std::pair{-inf, nan}, std::pair{-1e300, 1e300}}) {
        Files files = PolygonFiles();
        PutLittleEndianDouble(files.shp, kFirstBox, minX);
        // A box is stored as min x, min y, max x, max y, 8 bytes each, which puts max x 16 bytes
        // in.
        PutLittleEndianDouble(files.shp, kFirstBox + 16, maxX);
        const ShapefileRecords records = Read(files);
        ASSERT_EQ(records.outcome, Outcome::Found) << minX << " " << maxX;
        EXPECT_EQ(records.extent.MinX, 0) << minX << " " << maxX;
        EXPECT_EQ(records.extent.MaxX, 30) << minX << " " << maxX;
    }
}

TEST(ShapefileRecordsTest, OnlyNullShapesHaveNone) {
    QTemporaryDir folder;
    const QString shp = QDir(folder.path()).filePath(QStringLiteral("nulls.shp"));
    // The layer takes its geometry type from the first text that parses, so the point is there to
    // make this a point shapefile.
    WriteWktLayer("ESRI Shapefile", shp, {"POINT (1 1)", "", ""});
    QByteArray shpBytes = ReadBytes(shp);
    // The type is a little-endian 32-bit number and a point is 1, so clearing the low byte is
    // enough. The record keeps its content length, which still agrees with the .shx; a null shape
    // longer than its 4-byte type must be accepted.
    shpBytes[kFirstRecord + 8] = 0;  // the point record becomes a null shape
    const QByteArray shx = ReadBytes(QDir(folder.path()).filePath(QStringLiteral("nulls.shx")));
    // The empty third span stands for a missing .dbf, which must not stop the read.
    EXPECT_EQ(
        ReadShapefileRecords(Span(shpBytes), Span(shx), {}, [](double) { return true; }).outcome,
        Outcome::NoShapes);
}

// Enough point records for the reader to split them into parts, and for
// records to straddle the blocks it reads files in: record i is the point
// (i, -i), and the .dbf holds one flag byte and one character per row.
constexpr qsizetype kManyRecords = 300000;
// 28 bytes: the record header, the shape type, then x and y as doubles. Record i therefore starts
// at byte 100 + 28 * i.
constexpr qsizetype kPointRecord = 8 + 4 + 2 * 8;
// 65 bytes: the fixed part, one field descriptor and the byte that ends the descriptors.
constexpr qsizetype kDbfHeader = 32 + 32 + 1;

// The counterpart of PutBigEndian32, lowest byte first: 1000 (0x3E8) becomes E8 03 00 00.
void PutLittleEndian32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i, value >>= 8) bytes[at + i] = char(value & 0xff);
}

// Builds the bytes by hand instead of through GDAL, so each record's place can be computed. The
// box in the headers stays all zero, while the points span 0 to 299999 in x, so the expected
// extent can come only from the records.
Files ManyPointFiles() {
    Files f;
    f.shp = QByteArray(kFirstRecord + kManyRecords * kPointRecord, '\0');
    f.shx = QByteArray(kFirstRecord + kManyRecords * 8, '\0');
    for (QByteArray* file : {&f.shp, &f.shx}) {
        PutBigEndian32(*file, 0, 9994);
        // The file length is counted in 16-bit words, header included: the .shp has 8400100 bytes,
        // so 4200050 is stored.
        PutBigEndian32(*file, 24, quint32(file->size() / 2));
        PutLittleEndian32(*file, 28, 1000);
        PutLittleEndian32(*file, 32, 1);  // points
    }
    for (qsizetype i = 0; i < kManyRecords; ++i) {
        const qsizetype at = kFirstRecord + i * kPointRecord;
        // Record 0 at byte 100 is stored as 50 and record 1 at byte 128 as 64. The content length
        // leaves out the 8-byte record header: 20 bytes, or 10 words, and must be the same in both
        // files.
        PutBigEndian32(f.shx, kFirstRecord + i * 8, quint32(at / 2));
        PutBigEndian32(f.shx, kFirstRecord + i * 8 + 4, (kPointRecord - 8) / 2);
        // Record numbers in the file start at 1, while the features in the expected outcomes count
        // from 0.
        PutBigEndian32(f.shp, at, quint32(i + 1));
        PutBigEndian32(f.shp, at + 4, (kPointRecord - 8) / 2);
        PutLittleEndian32(f.shp, at + 8, 1);
        PutLittleEndianDouble(f.shp, at + 12, double(i));
        // For record 0 this is negative zero, which compares equal to the 0 expected as MaxY.
        PutLittleEndianDouble(f.shp, at + 20, -double(i));
    }
    // Filling with spaces also sets each row's deletion flag to live.
    f.dbf = QByteArray(kDbfHeader + kManyRecords * 2 + 1, ' ');
    f.dbf[0] = 3;
    PutLittleEndian32(f.dbf, 4, quint32(kManyRecords));
    f.dbf[8] = char(kDbfHeader & 0xff);
    f.dbf[9] = char(kDbfHeader >> 8);
    // The row length, the flag and one character; DeleteRow relies on it.
    f.dbf[10] = 2;
    f.dbf[11] = 0;
    return f;
}

// x lies 12 bytes into the record, after its header and shape type. `record` counts from 0.
void SetPointX(Files& f, qsizetype record, double x) {
    PutLittleEndianDouble(f.shp, kFirstRecord + record * kPointRecord + 12, x);
}

void DeleteRow(Files& f, qsizetype record) { f.dbf[kDbfHeader + record * 2] = '*'; }

// The same bytes read from memory and from files, where the reader works in
// blocks.
std::vector<std::pair<const char*, ShapefileRecords>> ReadBothWays(
    const Files& f, const std::function<bool(double)>& share) {
    QTemporaryDir folder;
    const QDir dir(folder.path());
    WriteBytes(dir.filePath(QStringLiteral("many.shp")), f.shp);
    WriteBytes(dir.filePath(QStringLiteral("many.shx")), f.shx);
    WriteBytes(dir.filePath(QStringLiteral("many.dbf")), f.dbf);
    // The three files share a stem because the second read is given the .shp path alone. Both
    // reads finish before the folder is deleted.
    return {{"memory", ReadShapefileRecords(Span(f.shp), Span(f.shx), Span(f.dbf), share)},
            {"files", ReadShapefileRecordFiles(dir.filePath(QStringLiteral("many.shp")), share)}};
}

struct ManyCase {
    const char* name;
    std::function<void(Files&)> change;
    Outcome outcome;
    std::int64_t feature;  // for NotFinite
};

class ShapefileManyRecordsTest : public ::testing::TestWithParam<ManyCase> {};

// Read in parts or not, the outcome is that of reading in order: every
// deletion flag first, then the first failing record.
TEST_P(ShapefileManyRecordsTest, ActsAsAReadInOrder) {
    Files files = ManyPointFiles();
    GetParam().change(files);
    for (const auto& [how, records] : ReadBothWays(files, [](double) { return true; })) {
        EXPECT_EQ(records.outcome, GetParam().outcome) << how;
        // The -1 in the other cases is not compared.
        if (GetParam().outcome == Outcome::NotFinite) {
            EXPECT_EQ(records.feature, GetParam().feature) << how;
        }
        if (GetParam().outcome == Outcome::Found) {
            EXPECT_EQ(records.extent.MinX, 0) << how;
            EXPECT_EQ(records.extent.MaxX, double(kManyRecords - 1)) << how;
            EXPECT_EQ(records.extent.MinY, -double(kManyRecords - 1)) << how;
            EXPECT_EQ(records.extent.MaxY, 0) << how;
        }
    }
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The changes near the end and near the start put failures in distant places, so parts that finish
// out of order would show. With 300000 records, kManyRecords - 5 is feature 299995; leaving it out
// as NaN doesn't move the extent, since 299999 still sets the bounds.
INSTANTIATE_TEST_SUITE_P(
    Parts, ShapefileManyRecordsTest,
    ::testing::Values(
        ManyCase{"Intact", [](Files&) {}, Outcome::Found, -1},
        ManyCase{"NonFiniteNearTheEnd", [](Files& f) { SetPointX(f, kManyRecords - 5, kInf); },
                 Outcome::NotFinite, kManyRecords - 5},
        // GDAL reads a point whose x or y is NaN as an empty point.
        ManyCase{"NaNPointLeftOut", [](Files& f) { SetPointX(f, kManyRecords - 5, kNaN); },
                 Outcome::Found, -1},
        ManyCase{"TwoNonFiniteTheFirstNamed",
                 [](Files& f) {
                     SetPointX(f, kManyRecords - 5, kInf);
                     // Set second but earlier in the file: the record order decides which feature
                     // is named.
                     SetPointX(f, 70000, -kInf);
                 },
                 Outcome::NotFinite, 70000},
        ManyCase{"NonFiniteEarlyDeletedLate",
                 [](Files& f) {
                     SetPointX(f, 3, kInf);
                     // The deletion flags come first, so a deleted last row outweighs the infinite
                     // x in record 3.
                     DeleteRow(f, kManyRecords - 1);
                 },
                 Outcome::Inconsistent, -1},
        ManyCase{"NonFiniteEarlyBadOffsetLate",
                 [](Files& f) {
                     SetPointX(f, 3, kInf);
                     // The offset is the first half of an index entry; 10 words again points into
                     // the header. Here record 3 fails first, and the next case swaps the two
                     // faults.
                     PutBigEndian32(f.shx, kFirstRecord + (kManyRecords - 2) * 8, 10);
                 },
                 Outcome::NotFinite, 3},
        ManyCase{"BadOffsetEarlyNonFiniteLate",
                 [](Files& f) {
                     PutBigEndian32(f.shx, kFirstRecord + 3 * 8, 10);
                     SetPointX(f, kManyRecords - 2, kInf);
                 },
                 Outcome::Inconsistent, -1},
        ManyCase{"LastRowDeleted", [](Files& f) { DeleteRow(f, kManyRecords - 1); },
                 Outcome::Inconsistent, -1},
        ManyCase{"LastRecordCut", [](Files& f) { f.shp.chop(1); }, Outcome::Inconsistent, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShapefileRecordsTest, CancelledWhenTheCallerSaysSo) {
    // The callback answers true once and false from the second call on. The counter lives inside
    // the lambda; whether or not it carries over to the second read, that read is refused by its
    // second call at the latest.
    for (const auto& [how, records] :
         ReadBothWays(ManyPointFiles(), [calls = 0](double) mutable { return ++calls < 2; }))
        EXPECT_EQ(records.outcome, Outcome::Cancelled) << how;
}

// A few records of a million points each are as long to read as millions
// of small ones: a cancel is noticed between them too.
TEST(ShapefileRecordsTest, CancelNoticedBetweenLargeRecords) {
    constexpr std::int32_t kMultiPoint = 8;
    // At 16 bytes a point, each record holds about 17.6 MB of coordinates.
    const Vertices million(1'100'000, {1.5, -2.5});
    const ShapefileBytes f = MakeShapefile(kMultiPoint, {MultiPointRecord(kMultiPoint, million),
                                                         MultiPointRecord(kMultiPoint, million)});
    int calls = 0;
    const ShapefileRecords records = ReadShapefileRecords(Span(f.shp), Span(f.shx), Span(f.dbf),
                                                          [&](double) { return ++calls < 2; });
    EXPECT_EQ(records.outcome, Outcome::Cancelled);
    // Exactly two calls: the reader must ask again although the file has just two records, and
    // must stop asking once it is told no.
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tarvik::catalog
