// The records reader on a GDAL-written shapefile and on the ways its bytes
// can disagree with the format or with each other.

#include "import/catalog/shapefile_records.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <limits>
#include <string>

#include "tests/import_catalog/true_extent_fixtures.h"

namespace tarvik::catalog {
namespace {

using namespace tarvik::testing;
using Outcome = ShapefileRecords::Outcome;

struct Files {
    QByteArray shp, shx, dbf;
};

// Two polygons, 0..10 by 0..5 and 20..30 by 10..15, and a null shape between.
Files PolygonFiles() {
    QTemporaryDir folder;
    const QString shp = QDir(folder.path()).filePath(QStringLiteral("blocks.shp"));
    WriteWktLayer(
        "ESRI Shapefile", shp,
        {"POLYGON ((0 0, 10 0, 10 5, 0 0))", "", "POLYGON ((20 10, 30 10, 30 15, 20 10))"});
    return {ReadBytes(shp), ReadBytes(QDir(folder.path()).filePath(QStringLiteral("blocks.shx"))),
            ReadBytes(QDir(folder.path()).filePath(QStringLiteral("blocks.dbf")))};
}

std::span<const std::uint8_t> Span(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())};
}

ShapefileRecords Read(const Files& f) {
    return ReadShapefileRecords(Span(f.shp), Span(f.shx), Span(f.dbf), [](double) { return true; });
}

void PutBigEndian32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 3; i >= 0; --i, value >>= 8) bytes[at + i] = char(value & 0xff);
}

constexpr qsizetype kFirstRecord = 100;
constexpr qsizetype kFirstBox = kFirstRecord + 8 + 4;

TEST(ShapefileRecordsTest, ReadsTheRecordsBoxesSkippingNullShapes) {
    const ShapefileRecords records = Read(PolygonFiles());
    ASSERT_EQ(records.outcome, Outcome::Found);
    EXPECT_EQ(records.extent.MinX, 0);
    EXPECT_EQ(records.extent.MinY, 0);
    EXPECT_EQ(records.extent.MaxX, 30);
    EXPECT_EQ(records.extent.MaxY, 15);
}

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
                       f.shp[32] = 99;
                       f.shx[32] = 99;
                   }},
        DamageCase{"InvertedBox",
                   [](Files& f) {
                       PutLittleEndianDouble(f.shp, kFirstBox, 10);
                       PutLittleEndianDouble(f.shp, kFirstBox + 16, 0);
                   }},
        DamageCase{"DbfCountDisagrees", [](Files& f) { f.dbf[4] = 9; }},
        DamageCase{"DbfRecordDeleted",
                   [](Files& f) {
                       const qsizetype header = quint8(f.dbf[8]) | quint8(f.dbf[9]) << 8;
                       f.dbf[header] = '*';
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShapefileRecordsTest, NonFiniteBoxNamesTheRecord) {
    for (const double bad :
         {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        Files files = PolygonFiles();
        // The third record's offset, in 16-bit words, from the .shx.
        const qsizetype offset =
            2 * (qsizetype(quint8(files.shx[116 + 2])) << 8 | quint8(files.shx[116 + 3]));
        PutLittleEndianDouble(files.shp, offset + 8 + 4 + 16, bad);
        const ShapefileRecords records = Read(files);
        EXPECT_EQ(records.outcome, Outcome::NotFinite) << bad;
        EXPECT_EQ(records.feature, 2) << bad;
    }
}

TEST(ShapefileRecordsTest, OnlyNullShapesHaveNone) {
    QTemporaryDir folder;
    const QString shp = QDir(folder.path()).filePath(QStringLiteral("nulls.shp"));
    WriteWktLayer("ESRI Shapefile", shp, {"POINT (1 1)", "", ""});
    QByteArray shpBytes = ReadBytes(shp);
    shpBytes[kFirstRecord + 8] = 0;  // the point record becomes a null shape
    const QByteArray shx = ReadBytes(QDir(folder.path()).filePath(QStringLiteral("nulls.shx")));
    EXPECT_EQ(
        ReadShapefileRecords(Span(shpBytes), Span(shx), {}, [](double) { return true; }).outcome,
        Outcome::NoShapes);
}

}  // namespace
}  // namespace tarvik::catalog
