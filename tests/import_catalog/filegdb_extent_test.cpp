// A file geodatabase class's extent and its Z and M ranges against GDAL's
// own scan of its geometries, bit for bit, on tables ogr2ogr writes (every
// geometry kind in every dimension, grids of several origins and scales,
// empty, null and deleted rows), on
// tables whose bytes lie, on a real dataset, and beside a FIFO or on a
// path only GDAL can open: the table reader reads what it can vouch for and
// hands the rest to GDAL.

#include "import/filegdb/filegdb_extent.h"

#include <cpl_error.h>
#include <gtest/gtest.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "analysis/failure.h"
#include "analysis/value_ranges.h"
#include "import/catalog/catalog.h"
#include "tests/import_catalog/gdal_layer_scan.h"
#include "tests/import_catalog/true_extent_fixtures.h"
#include "tests/support/fixture_writing.h"

namespace tarvik::catalog {
namespace {

using namespace tarvik::testing;
using namespace Qt::StringLiterals;
using Outcome = FileGdbTableExtent::Outcome;

// Builds small file geodatabases with ogr2ogr or GDAL, in some cases changes their bytes or files,
// and reads them in two ways. TableOutcome asks the table reader alone, which shows whether it
// answered itself or gave up with Inconsistent; ExpectAgreement asks ReadDatasetExtent, the full
// path with GDAL behind it, and compares its answer with ScanWithGdal. Most tests need both, since
// a right extent alone would not tell which of the two readers produced it. The byte edits rely on
// fixed positions in the table and its offsets file, so those tests first assert the layout they
// expect. Everything works on one layer name, and the files on disk live in a temporary folder per
// test.
constexpr const char* kLayer = "shapes";
const QString kLayerName = QString::fromUtf8(kLayer);

// ogr2ogr -f OpenFileGDB from a CSV of one WKT per row (empty: no
// geometry), with the layer creation options given.
void WriteGeodatabase(const QString& gdb, const std::vector<std::string>& wkts, const char* type,
                      const QStringList& options = {}) {
    // The CSV lies beside the geodatabase under its base name: case.gdb is written from case.csv.
    const QString csv =
        QFileInfo(gdb).dir().filePath(QFileInfo(gdb).completeBaseName() + u".csv"_s);
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // OGR's CSV driver takes a column named WKT as the geometry. The column also arrives as a text
    // field, which the case with two fields of one name relies on.
    file.write("id,WKT\n");
    // The WKT is quoted because it contains commas; an empty string becomes an empty quoted value.
    // The ids count from 0, unlike the feature ids, which start at 1.
    for (std::size_t i = 0; i < wkts.size(); ++i)
        file.write((std::to_string(i) + ",\"" + wkts[i] + "\"\n").c_str());
    // Closing flushes the rows to disk before ogr2ogr opens the file.
    file.close();
    QStringList arguments{u"-f"_s,     u"OpenFileGDB"_s,
                          gdb,         csv,
                          u"-nln"_s,   kLayerName,
                          u"-a_srs"_s, u"EPSG:32617"_s,
                          u"-nlt"_s,   QString::fromUtf8(type)};
    // Each option is a NAME=VALUE pair such as XYSCALE=4096 and needs an -lco of its own.
    for (const QString& option : options) arguments << u"-lco"_s << option;
    QProcess ogr2ogr;
    ogr2ogr.start(u"ogr2ogr"_s, arguments);
    // False both when ogr2ogr cannot be started and when it runs longer than 60 seconds. A failed
    // assertion leaves this helper but not the calling test, which goes on.
    ASSERT_TRUE(ogr2ogr.waitForFinished(60000));
    ASSERT_EQ(ogr2ogr.exitCode(), 0) << ogr2ogr.readAllStandardError().toStdString();
}

// Gives null when GDAL cannot open the path, so callers check before use. The access flag is
// joined to GDAL_OF_VECTOR; pass GDAL_OF_UPDATE to change the data.
GDALDatasetUniquePtr OpenVector(const QString& path, unsigned flags = GDAL_OF_READONLY) {
    static std::once_flag registered;
    // Drivers must be registered before the first open, and once per process is enough however
    // many tests call this.
    std::call_once(registered, [] { GDALAllRegister(); });
    return GDALDatasetUniquePtr(GDALDataset::Open(LocalPath(path).c_str(), GDAL_OF_VECTOR | flags));
}

// What GDAL's scan of every feature's geometry gives: an extent, nothing, or
// the message it ends with.
struct GdalScan {
    // Set only when the scan ended without a failure; empty beside an empty failure means that
    // GDAL found nothing to measure.
    std::optional<Extent> extent;
    // Copied even after a failure, so it counts only together with an extent.
    ZmRanges ranges;
    // Empty means success. It doubles as the signal that stops the scan, so no failure may leave
    // it empty.
    std::string failure;
};

// GDAL's error callback; its user data is the string to fill. Warnings are dropped, and of several
// failures the first is kept, since later ones tend to follow from it.
void CPL_STDCALL KeepFailure(CPLErr level, CPLErrorNum, const char* message) {
    auto* failure = static_cast<std::string*>(CPLGetErrorHandlerUserData());
    if (level >= CE_Failure && failure->empty()) *failure = message;
}

// Opens the geodatabase, finds the layer and scans it with KeepFailure in place, then sorts the
// result into the three endings of GdalScan.
GdalScan ScanWithGdal(const QString& gdb) {
    GdalScan scan;
    CPLPushErrorHandlerEx(KeepFailure, &scan.failure);
    struct Pop {
        // Takes the handler off again on each way out, including the early return. Being declared
        // before the dataset, it is destroyed after it, so errors raised while the dataset closes
        // still go to KeepFailure rather than to the default handler.
        ~Pop() { CPLPopErrorHandler(); }
    } pop;
    const GDALDatasetUniquePtr dataset = OpenVector(gdb);
    OGRLayer* layer = dataset ? dataset->GetLayerByName(kLayer) : nullptr;
    if (layer == nullptr) {
        // A missing layer need not raise a GDAL error. Without this text it would look like a scan
        // that found no geometry.
        if (scan.failure.empty()) scan.failure = "no layer";
        return scan;
    }
    // The callback reports whether a failure has been kept, which a scan of the layer could not
    // tell from the features alone.
    const LayerScan read = ScanLayer(*layer, [&] { return !scan.failure.empty(); });
    // A coordinate that is not finite counts as a failure even though GDAL itself reports none,
    // and it replaces any message kept before.
    if (read.notFinite)
        scan.failure = "not finite";
    else if (scan.failure.empty())
        scan.extent = read.extent;
    scan.ranges = read.ranges;
    return scan;
}

// Tarvik's extent and ranges are GDAL's bit for bit, or both fail, or both
// find nothing.
void ExpectAgreement(const QString& gdb) {
    const GdalScan gdal = ScanWithGdal(gdb);
    std::optional<DatasetExtent> ours;
    QString failure;
    // A Failure leaves the result empty. Its description is kept for the message in the case where
    // GDAL did find an extent.
    try {
        ours = ReadDatasetExtent(gdb + u"/"_s + kLayerName, {});
    } catch (const Failure& f) {
        failure = f.description();
    }
    if (!gdal.failure.empty()) {
        // Where GDAL fails, returning an extent would be the error; how ReadDatasetExtent
        // declines, by throwing or by an empty result, does not matter here.
        EXPECT_FALSE(ours) << "GDAL fails with: " << gdal.failure;
    } else if (gdal.extent) {
        // An assertion, because the lines below dereference the result.
        ASSERT_TRUE(ours) << failure.toStdString();
        const Extent& e = ours->extent;
        // Compares bits instead of doubles: 0.0 and -0.0 are equal as numbers but would be told
        // apart here, and a last-digit rounding difference shows too.
        EXPECT_EQ(ExtentBits(e), ExtentBits(*gdal.extent))
            << e.minX << " " << e.minY << " " << e.maxX << " " << e.maxY;
        EXPECT_EQ(RangeBits(ours->ranges.z), RangeBits(gdal.ranges.z))
            << ZmRangesCaption(ours->ranges).toStdString() << " against "
            << ZmRangesCaption(gdal.ranges).toStdString();
        EXPECT_EQ(RangeBits(ours->ranges.m), RangeBits(gdal.ranges.m))
            << ZmRangesCaption(ours->ranges).toStdString() << " against "
            << ZmRangesCaption(gdal.ranges).toStdString();
    } else {
        EXPECT_FALSE(ours);
    }
}

// What the table reader itself makes of the class, and the shares it gave.
Outcome TableOutcome(const QString& gdb, std::vector<double>* shares = nullptr,
                     const std::function<bool(double)>& share = {}) {
    const GDALDatasetUniquePtr dataset = OpenVector(gdb);
    // A geodatabase that GDAL cannot open, or whose layer is gone, counts like one the reader
    // gives up on. Byte edits that already stop GDAL at opening can so expect the same outcome.
    if (!dataset || dataset->GetLayerByName(kLayer) == nullptr) return Outcome::Inconsistent;
    return ReadLayerFileGdbTable(*dataset, *dataset->GetLayerByName(kLayer),
                                 [&](double s) {
                                     // Records the share before asking the caller's callback, so a
                                     // share that leads to a cancel is recorded too. Without a
                                     // callback the answer is true, which means go on.
                                     if (shares) shares->push_back(s);
                                     return share ? share(s) : true;
                                 })
        .outcome;
}

// The class's own table: ogr2ogr gives the geodatabase's one feature
// class the file after its system tables.
QString TableFile(const QString& gdb) {
    // Names such as a00000009.gdbtable have a fixed width, so sorting by name also sorts by number
    // and the last one is the newest table.
    const QStringList tables = QDir(gdb).entryList({u"a*.gdbtable"_s}, QDir::Files, QDir::Name);
    // An empty string when the folder has no table, as after a failed ogr2ogr run.
    return tables.isEmpty() ? QString() : QDir(gdb).filePath(tables.last());
}

// A geodatabase to write and the outcome wanted from the table reader. The extent is not listed,
// because GDAL's scan of the same file supplies it.
struct GeneratedCase {
    const char* name;
    std::vector<std::string> wkts;
    const char* type;
    // Layer creation options that move or scale the grid; left empty, GDAL's defaults apply.
    QStringList options;
    Outcome table;
};

class GeneratedGeodatabaseTest : public ::testing::TestWithParam<GeneratedCase> {};

// Writes the case, then checks the reader's own outcome and the final answer separately. Without
// the first check, a reader that handed everything to GDAL would still pass.
TEST_P(GeneratedGeodatabaseTest, GivesGdalsScanBitForBit) {
    QTemporaryDir folder;
    const QString gdb = QDir(folder.path()).filePath(u"case.gdb"_s);
    WriteGeodatabase(gdb, GetParam().wkts, GetParam().type, GetParam().options);
    EXPECT_EQ(TableOutcome(gdb), GetParam().table);
    ExpectAgreement(gdb);
}

// One plain polygon, one with a hole, a row without geometry and one of two parts. Together they
// span -90.125 to 2 in x and 1 to 36.59 in y before the grid rounds them.
const std::vector<std::string> kPolygons = {
    "POLYGON ((-80.5 35.25, -80.1 35.9, -79.75 35.3, -80.5 35.25))",
    "POLYGON ((-84.3 34.99, -75.46 36.59, -76.0 33.88, -84.3 34.99),"
    " (-80 35, -79.9 35.1, -79.8 35, -80 35))",
    "",
    "MULTIPOLYGON (((1 1, 2 1, 2 2, 1 1)), ((-90.125 20.5, -89 21, -89.5 20, -90.125 20.5)))",
};

// Coordinates are stored as whole grid steps, so what is read back may differ from the WKT: with
// an origin of -1000 and a scale of 3.7, x = 1.5 is 3705.55 steps, is stored as 3706 and reads as
// about 1.62. That is why the cases compare with GDAL's scan and not with the numbers written
// here. The one case with nothing but null and empty geometries expects NoShapes; the others
// expect Found.
INSTANTIATE_TEST_SUITE_P(
    Kinds, GeneratedGeodatabaseTest,
    ::testing::Values(
        GeneratedCase{"points",
                      {"POINT (1.5 2.25)", "POINT (-3.125 7)", "POINT (100000 -5)"},
                      "POINT",
                      {},
                      Outcome::Found},
        GeneratedCase{"points_on_coarse_shifted_grid",
                      {"POINT (1.5 2.25)", "POINT (-3.125 7)", "POINT (1000 -5.3)"},
                      "POINT",
                      {u"XORIGIN=-1000"_s, u"YORIGIN=-2000"_s, u"XYSCALE=3.7"_s},
                      Outcome::Found},
        GeneratedCase{"multipoints",
                      {"MULTIPOINT ((1 2), (3.3 -4.4), (0.1 9))", "MULTIPOINT ((-7 -8))"},
                      "MULTIPOINT",
                      {},
                      Outcome::Found},
        GeneratedCase{"lines",
                      {"LINESTRING (0 0, 10.5 -3, 4 22.75)", "LINESTRING (-1 -1, -2 -2)"},
                      "LINESTRING",
                      {},
                      Outcome::Found},
        GeneratedCase{"multilines_fine_grid",
                      {"MULTILINESTRING ((0 0, 1 1), (5.123456789 -7.987654321, 6 6))"},
                      "MULTILINESTRING",
                      {u"XORIGIN=-400"_s, u"YORIGIN=-400"_s, u"XYSCALE=1e9"_s},
                      Outcome::Found},
        GeneratedCase{
            "polygons_with_holes_and_nulls", kPolygons, "MULTIPOLYGON", {}, Outcome::Found},
        GeneratedCase{"polygons_on_odd_grid",
                      kPolygons,
                      "MULTIPOLYGON",
                      {u"XORIGIN=-123.456"_s, u"YORIGIN=-7.89"_s, u"XYSCALE=12345.678"_s},
                      Outcome::Found},
        GeneratedCase{"empty_and_null_geometries",
                      {"", "POLYGON EMPTY", "MULTIPOLYGON EMPTY"},
                      "MULTIPOLYGON",
                      {},
                      Outcome::NoShapes},
        GeneratedCase{"empty_lines_among_lines",
                      {"LINESTRING EMPTY", "LINESTRING (3 4, 5 6)"},
                      "LINESTRING",
                      {},
                      Outcome::Found},
        // GDAL writes an empty point as no geometry.
        GeneratedCase{"empty_point", {"POINT (1 2)", "POINT EMPTY"}, "POINT", {}, Outcome::Found},
        GeneratedCase{"points_z",
                      {"POINT Z (1 2 3)", "POINT Z (4 5 -6.25)", ""},
                      "POINTZ",
                      {},
                      Outcome::Found},
        GeneratedCase{"points_m_on_shifted_grids",
                      {"POINT M (1 2 3)", "POINT M (4 5 -6.125)"},
                      "POINTM",
                      {u"MORIGIN=-10"_s, u"MSCALE=3.7"_s},
                      Outcome::Found},
        GeneratedCase{"points_zm_and_a_plain_point",
                      {"POINT ZM (1 2 3 4)", "POINT (7 8)", "POINT ZM (-1 -2 -300.5 0.001)"},
                      "POINTZM",
                      {u"ZORIGIN=-1000"_s, u"ZSCALE=16"_s, u"MORIGIN=-5"_s, u"MSCALE=1e6"_s},
                      Outcome::Found},
        GeneratedCase{
            "multipoints_zm",
            {"MULTIPOINT ZM ((1 2 3 4), (3.3 -4.4 -5 9.5))", "MULTIPOINT ZM ((-7 -8 0 0))"},
            "MULTIPOINTZM",
            {},
            Outcome::Found},
        GeneratedCase{"multipoints_m",
                      {"MULTIPOINT M ((1 2 4), (3 4 -2))", "MULTIPOINT M EMPTY"},
                      "MULTIPOINTM",
                      {},
                      Outcome::Found},
        GeneratedCase{"lines_z_on_odd_grid",
                      {"LINESTRING Z (0 0 1, 10.5 -3 2.5, 4 22.75 -8)",
                       "MULTILINESTRING Z ((-1 -1 100, -2 -2 50), (5 5 -0.75, 6 6 0))"},
                      "MULTILINESTRINGZ",
                      {u"ZORIGIN=-123.456"_s, u"ZSCALE=12345.678"_s},
                      Outcome::Found},
        // Each part's m values follow every part's z values; one running
        // sum goes through all parts.
        GeneratedCase{"lines_zm_of_several_parts",
                      {"MULTILINESTRING ZM ((1 2 3 4, 2 3 4 5), (7 8 9 10, 1 1 1 1, 0 0 -4 -40))",
                       "LINESTRING ZM EMPTY"},
                      "MULTILINESTRINGZM",
                      {},
                      Outcome::Found},
        // ogr2ogr writes each geometry in its own dimensions: here a line
        // with Z into a class with M, which GDAL reads with Z and no M.
        GeneratedCase{
            "lines_of_other_dimensions_in_a_class_with_m",
            {"LINESTRING (1 2, 3 4)", "LINESTRING Z (1 2 3, 4 5 6)", "LINESTRING M (1 2 4, 5 6 7)",
             "MULTILINESTRING ZM ((1 2 3 4, 2 3 4 5), (7 8 9 10, 1 1 1 1))"},
            "MULTILINESTRINGM",
            {},
            Outcome::Found},
        GeneratedCase{"polygons_zm_with_holes_and_nulls",
                      {"POLYGON ZM ((-80.5 35.25 10 1, -80.1 35.9 12 2, -79.75 35.3 11 3, "
                       "-80.5 35.25 10 1), (-80.4 35.3 -2 8, -80.3 35.4 -2 8, -80.3 35.3 -2 8, "
                       "-80.4 35.3 -2 8))",
                       "", "MULTIPOLYGON ZM EMPTY",
                       "MULTIPOLYGON ZM (((1 1 0 0, 2 1 0 0, 2 2 5000 -0.5, 1 1 0 0)))"},
                      "MULTIPOLYGONZM",
                      {u"ZORIGIN=-10000"_s, u"ZSCALE=1000"_s, u"MORIGIN=-100"_s, u"MSCALE=1e7"_s},
                      Outcome::Found},
        GeneratedCase{"polygons_m",
                      {"POLYGON M ((0 0 7, 0 10 8, 10 10 9, 0 0 7))",
                       "POLYGON M ((20 20 -1, 20 30 2.25, 30 30 7, 20 20 -1))"},
                      "MULTIPOLYGONM",
                      {},
                      Outcome::Found}),
    [](const ::testing::TestParamInfo<GeneratedCase>& info) { return info.param.name; });

// Rows deleted in place: their offsets are zeroed, their bytes stay.
TEST(FileGdbDeletedRowsTest, LeaveOutDeletedRows) {
    QTemporaryDir folder;
    const QString gdb = QDir(folder.path()).filePath(u"deleted.gdb"_s);
    WriteGeodatabase(
        gdb,
        {"POLYGON ((-500 -500, -499 -500, -499 -499, -500 -500))", "POLYGON ((1 1, 2 1, 2 2, 1 1))",
         "POLYGON ((900 900, 901 900, 901 901, 900 900))"},
        "MULTIPOLYGON");
    {
        // Opened for update in a block of its own, so the dataset is closed and the deletions are
        // on disk before the file is read again.
        const GDALDatasetUniquePtr dataset = OpenVector(gdb, GDAL_OF_UPDATE);
        ASSERT_TRUE(dataset);
        OGRLayer* layer = dataset->GetLayerByName(kLayer);
        // Feature ids start at 1, so 1 and 3 are the first and last polygon, the two that lie far
        // out.
        ASSERT_EQ(layer->DeleteFeature(1), OGRERR_NONE);
        ASSERT_EQ(layer->DeleteFeature(3), OGRERR_NONE);
    }
    EXPECT_EQ(TableOutcome(gdb), Outcome::Found);
    ExpectAgreement(gdb);
    // Fixed numbers as well as GDAL's: the middle polygon alone gives 1 to 2 on both axes, while
    // counting the deleted rows would give -500 to 901.
    ASSERT_EQ(ReadExtent(gdb + u"/"_s + kLayerName, {}), (Extent{1, 1, 2, 2}));
}

// The bytes a mutation works on: the class's table and its offsets.
struct TableBytes {
    // The .gdbtable file with the rows, and the .gdbtablx file with a five-byte offset per row.
    QByteArray table, tablx;
    // Where a row starts in the table. Rows count from 0, after a 16-byte header, so row 1 has its
    // offset at byte 21. The bytes are little-endian and are gathered from the highest down: 28 01
    // 00 00 00 in hex gives 296. Nothing checks that the row exists.
    std::uint64_t Offset(int row) const {
        std::uint64_t offset = 0;
        for (int i = 4; i >= 0; --i) offset = offset << 8 | std::uint8_t(tablx[16 + 5 * row + i]);
        return offset;
    }
    // The geometry blob of `row`, after the one null-flags byte and a
    // one-byte length, as ogr2ogr writes a small polygon.
    qsizetype Blob(int row) const { return qsizetype(Offset(row)) + 4 + 1 + 1; }
};

// Reads four little-endian bytes. The cast to an unsigned byte matters: a plain char of 0x80 or
// more could be negative and would fill the higher bits with ones.
std::uint32_t Le32At(const QByteArray& bytes, std::uint64_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | std::uint8_t(bytes[qsizetype(at) + i]);
    return value;
}

// Overwrites four bytes in place, lowest first, so the array keeps its length and later positions
// stay valid: 5000 becomes 88 13 00 00 in hex.
void PutLe32(QByteArray& bytes, qsizetype at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * i));
}

// The reverse of TableBytes::Offset. An offset of 0 marks a deleted row.
void PutOffset(QByteArray& tablx, int row, std::uint64_t offset) {
    for (int i = 0; i < 5; ++i) tablx[16 + 5 * row + i] = char(offset >> (8 * i));
}

// Where the grid's scale, a double, sits in the field description.
qsizetype ScaleAt(const QByteArray& table, double scale) {
    // Searches for the scale's bytes in the host's order, which matches the file on little-endian
    // machines. The first match is taken, so the value must not occur earlier in the table, and a
    // scale that is missing gives -1.
    char bytes[8];
    std::memcpy(bytes, &scale, 8);
    return table.indexOf(QByteArray(bytes, 8));
}

// Builds the number byte by byte, so it does not depend on the host's byte order; bit_cast then
// keeps the exact bits.
double LittleEndianDouble(const QByteArray& bytes, qsizetype at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | std::uint8_t(bytes[at + i]);
    return std::bit_cast<double>(bits);
}

// Must equal the XYSCALE that both mutation tests pass to ogr2ogr, since ScaleAt finds the grid by
// this value. As a power of two it also stores coordinates such as 30.5 without rounding.
constexpr double kScale = 4096;

struct MutationCase {
    const char* name;
    // Edits the bytes in memory; the test writes both files back afterwards. Edits keep to the
    // table's length unless the case is about truncation.
    std::function<void(TableBytes&)> mutate;
    // What the table reader must say after the edit. Found fits an edit that leaves a readable
    // table, even with other values in it.
    Outcome table;
};

class MutatedGeodatabaseTest : public ::testing::TestWithParam<MutationCase> {};

// Writes three polygons, applies one edit and checks that the reader either answers as GDAL does
// or gives up. Row 1 and row 2 stay behind row 0, so edits to the first row can be noticed at its
// border with the next.
TEST_P(MutatedGeodatabaseTest, GivesGdalsScanOrLeavesItToGdal) {
    QTemporaryDir folder;
    const QString gdb = QDir(folder.path()).filePath(u"mutated.gdb"_s);
    WriteGeodatabase(
        gdb,
        {"POLYGON ((0 0, 0 10, 10 10, 10 0, 0 0))", "POLYGON ((20 20, 20 30.5, 30 30, 20 20))",
         "POLYGON ((-40 -40, -40 -50, -50 -50, -40 -40))"},
        "MULTIPOLYGON", {u"XYSCALE=4096"_s});
    const QString table = TableFile(gdb);
    // Swaps the last five letters: a00000009.gdbtable becomes a00000009.gdbtablx.
    const QString tablx = table.left(table.size() - 5) + u"tablx"_s;
    TableBytes bytes{ReadBytes(table), ReadBytes(tablx)};
    // The first byte of the blob is the geometry type, 5 for this polygon. If ogr2ogr wrote
    // another layout, the edits would hit the wrong bytes and prove nothing.
    ASSERT_EQ(std::uint8_t(bytes.table[bytes.Blob(0)]), 5) << "not the polygon layout expected";
    GetParam().mutate(bytes);
    WriteBytes(table, bytes.table);
    WriteBytes(tablx, bytes.tablx);
    // Checked after both files are written, as the reader goes to the disk and not to the arrays
    // edited above.
    EXPECT_EQ(TableOutcome(gdb), GetParam().table);
    ExpectAgreement(gdb);
}

// The edits use these positions: the row count at byte 8 of the offsets and at byte 4 of the
// table, the field description's position at byte 32, and in a polygon blob the type, the point
// count, the part count and then the box. Not each edit is a contradiction: lowering the first
// ring's point count from 5 to 3 leaves a shorter but readable ring, so Found is expected, whereas
// 127 points cannot fit in the row.
INSTANTIATE_TEST_SUITE_P(
    Lies, MutatedGeodatabaseTest,
    ::testing::Values(
        MutationCase{"untouched", [](TableBytes&) {}, Outcome::Found},
        MutationCase{"truncated_in_last_row",
                     [](TableBytes& b) { b.table.truncate(qsizetype(b.Offset(2)) + 10); },
                     Outcome::Inconsistent},
        MutationCase{"offset_past_the_end",
                     [](TableBytes& b) { PutOffset(b.tablx, 1, b.table.size() + 100); },
                     Outcome::Inconsistent},
        MutationCase{"offset_inside_a_row",
                     [](TableBytes& b) { PutOffset(b.tablx, 1, b.Offset(0) + 7); },
                     Outcome::Inconsistent},
        MutationCase{"deleted_row_offset_zero", [](TableBytes& b) { PutOffset(b.tablx, 2, 0); },
                     Outcome::Found},
        MutationCase{"row_length_huge",
                     [](TableBytes& b) { PutLe32(b.table, qsizetype(b.Offset(0)), 0x7ffffff0); },
                     Outcome::Inconsistent},
        MutationCase{"row_length_marked_deleted",
                     [](TableBytes& b) {
                         // Negates the length: 60 would become FFFFFFC4 in hex, which is -60 as a
                         // signed number. The offset still points at the row, so the two files
                         // disagree.
                         PutLe32(b.table, qsizetype(b.Offset(0)),
                                 std::uint32_t(-std::int32_t(Le32At(b.table, b.Offset(0)))));
                     },
                     Outcome::Inconsistent},
        MutationCase{"points_count_too_high", [](TableBytes& b) { b.table[b.Blob(0) + 1] = 0x7f; },
                     Outcome::Inconsistent},
        MutationCase{"points_count_lower", [](TableBytes& b) { b.table[b.Blob(0) + 1] = 3; },
                     Outcome::Found},
        MutationCase{"parts_count_too_high", [](TableBytes& b) { b.table[b.Blob(0) + 2] = 0x7f; },
                     Outcome::Inconsistent},
        // GDAL 3.6 reads counts for parts it does not have.
        MutationCase{"points_in_no_part", [](TableBytes& b) { b.table[b.Blob(0) + 2] = 0; },
                     Outcome::Inconsistent},
        // GDAL decodes the box for the feature's extent and fails on it.
        MutationCase{"box_integer_longer_than_64_bits",
                     [](TableBytes& b) {
                         // The high bit of a byte says that the integer goes on. Eleven such bytes
                         // carry 77 bits at seven a byte, more than 64.
                         for (qsizetype i = 0; i < 11; ++i) b.table[b.Blob(0) + 3 + i] = char(0xff);
                     },
                     Outcome::Inconsistent},
        MutationCase{"geometry_length_past_the_row",
                     [](TableBytes& b) { b.table[b.Blob(0) - 1] = 0x7f; }, Outcome::Inconsistent},
        MutationCase{"difference_never_ends",
                     [](TableBytes& b) {
                         // Fills the rest of the first row, up to the start of the second, with
                         // bytes that all say the integer goes on, so no difference ends inside
                         // the row.
                         const qsizetype end = qsizetype(b.Offset(1));
                         for (qsizetype i = b.Blob(0) + 8; i < end; ++i) b.table[i] = char(0xff);
                     },
                     Outcome::Inconsistent},
        MutationCase{"more_rows_than_offsets", [](TableBytes& b) { PutLe32(b.tablx, 8, 5000); },
                     Outcome::Inconsistent},
        MutationCase{"fewer_rows_than_the_table_counts",
                     [](TableBytes& b) { PutLe32(b.tablx, 8, 1); }, Outcome::Inconsistent},
        MutationCase{"table_counts_no_rows", [](TableBytes& b) { PutLe32(b.table, 4, 0); },
                     Outcome::Inconsistent},
        MutationCase{
            "field_description_huge",
            [](TableBytes& b) { PutLe32(b.table, qsizetype(Le32At(b.table, 32)), 0xfffffff0); },
            Outcome::Inconsistent},
        // GDAL skips fields by name, and would read the second "id".
        MutationCase{"two_fields_of_one_name",
                     [](TableBytes& b) {
                         // Field names are stored as UTF-16, two bytes a letter, hence the zero
                         // bytes and the explicit length of 6.
                         const qsizetype at = b.table.indexOf(QByteArray("W\0K\0T\0", 6));
                         // indexOf gives -1 when the name is absent. The assertion leaves the
                         // lambda before replace is given that position.
                         ASSERT_GT(at, 0);
                         // Six bytes for six, so nothing behind the name moves. The third letter
                         // becomes a null character.
                         b.table.replace(at, 6, QByteArray("I\0D\0\0\0", 6));
                     },
                     Outcome::Inconsistent},
        MutationCase{"scale_negative",
                     [](TableBytes& b) {
                         // Changes the sign alone; the size of the scale stays plausible, so a
                         // check of its magnitude would not notice.
                         PutLittleEndianDouble(b.table, ScaleAt(b.table, kScale), -kScale);
                     },
                     Outcome::Inconsistent},
        MutationCase{
            "scale_tiny",
            [](TableBytes& b) { PutLittleEndianDouble(b.table, ScaleAt(b.table, kScale), 1e-320); },
            Outcome::Inconsistent},
        MutationCase{
            "scale_huge",
            [](TableBytes& b) { PutLittleEndianDouble(b.table, ScaleAt(b.table, kScale), 1e300); },
            Outcome::Found},
        MutationCase{"origin_not_a_number",
                     [](TableBytes& b) {
                         // The x origin lies 16 bytes before the scale, with the y origin between
                         // them.
                         PutLittleEndianDouble(b.table, ScaleAt(b.table, kScale) - 16, NAN);
                     },
                     Outcome::Inconsistent}),
    [](const ::testing::TestParamInfo<MutationCase>& info) { return info.param.name; });

// The same lies told of a class with Z and M, whose grid stores each
// axis's origin and scale after the X and Y scale.
constexpr double kZScale = 512, kMScale = 256;

// A suite of its own, because these edits need the Z and M positions that a plain polygon's table
// does not have.
class MutatedZmGeodatabaseTest : public ::testing::TestWithParam<MutationCase> {};

// Where the geometry field's flags, then each of the Z and M grids' doubles sit.
qsizetype GridFlagsAt(const QByteArray& table) { return ScaleAt(table, kScale) - 17; }
// The doubles around the X and Y scale lie in a fixed order: the two origins at -16 and -8, the
// scale at 0, M's origin at 8 and scale at 16, Z's origin at 24 and scale at 32. M comes before Z
// here, though in a geometry the z values come first.
qsizetype MOriginAt(const QByteArray& table) { return ScaleAt(table, kScale) + 8; }
qsizetype MScaleAt(const QByteArray& table) { return ScaleAt(table, kScale) + 16; }
qsizetype ZScaleAt(const QByteArray& table) { return ScaleAt(table, kScale) + 32; }

TEST_P(MutatedZmGeodatabaseTest, GivesGdalsScanOrLeavesItToGdal) {
    QTemporaryDir folder;
    const QString gdb = QDir(folder.path()).filePath(u"mutated.gdb"_s);
    // The three scales differ, so the search for 4096 cannot stop at Z's or M's scale, and the
    // assertions below can tell the two axes apart.
    WriteGeodatabase(gdb,
                     {"POLYGON ZM ((0 0 1 -1, 0 10 2 -2, 10 10 3 -3, 10 0 4 -4, 0 0 1 -1))",
                      "POLYGON ZM ((20 20 5 6, 20 30.5 -7 8, 30 30 9 -10.5, 20 20 5 6))"},
                     "MULTIPOLYGONZM", {u"XYSCALE=4096"_s, u"ZSCALE=512"_s, u"MSCALE=256"_s});
    const QString table = TableFile(gdb);
    const QString tablx = table.left(table.size() - 5) + u"tablx"_s;
    TableBytes bytes{ReadBytes(table), ReadBytes(tablx)};
    // 15 is the type byte of a polygon with both Z and M; the cases that claim Z alone or M alone
    // overwrite it with 19 or 25.
    ASSERT_EQ(std::uint8_t(bytes.table[bytes.Blob(0)]), 15) << "not the polygon ZM layout expected";
    // Proves the computed positions before they are used: a shift of one double would make the
    // edits change another axis.
    ASSERT_EQ(LittleEndianDouble(bytes.table, ZScaleAt(bytes.table)), kZScale);
    ASSERT_EQ(LittleEndianDouble(bytes.table, MScaleAt(bytes.table)), kMScale);
    GetParam().mutate(bytes);
    WriteBytes(table, bytes.table);
    WriteBytes(tablx, bytes.tablx);
    EXPECT_EQ(TableOutcome(gdb), GetParam().table);
    // Also compares the Z and M ranges, which is what the edits to the type and to the M scale
    // alter while the outcome stays Found.
    ExpectAgreement(gdb);
}

// Rewriting the type changes how the same bytes are divided into axes, yet GDAL still reads them,
// so the reader must follow it and give Found. A grid whose Z or M scale is zero, negative or tiny
// must make it give up, as must an M origin of negative zero, which equals 0.0 in an ordinary
// comparison.
INSTANTIATE_TEST_SUITE_P(
    Lies, MutatedZmGeodatabaseTest,
    ::testing::Values(
        MutationCase{"untouched", [](TableBytes&) {}, Outcome::Found},
        // GDAL then reads no m values, or the z values as m values.
        MutationCase{"type_says_z_only", [](TableBytes& b) { b.table[b.Blob(0)] = 19; },
                     Outcome::Found},
        MutationCase{"type_says_m_only", [](TableBytes& b) { b.table[b.Blob(0)] = 25; },
                     Outcome::Found},
        MutationCase{"type_with_curves", [](TableBytes& b) { b.table[b.Blob(0)] = char(0xff); },
                     Outcome::Inconsistent},
        // The last m difference goes on into the next field's bytes.
        MutationCase{"m_difference_past_the_geometry",
                     [](TableBytes& b) {
                         // The byte before the blob holds its length, so start plus length minus
                         // one is the blob's last byte.
                         const qsizetype last =
                             b.Blob(0) + qsizetype(std::uint8_t(b.table[b.Blob(0) - 1])) - 1;
                         // Sets just the bit that says the integer goes on and keeps the byte's
                         // other seven bits.
                         b.table[last] = char(std::uint8_t(b.table[last]) | 0x80);
                     },
                     Outcome::Inconsistent},
        MutationCase{"grid_without_z_axis",
                     [](TableBytes& b) { b.table[GridFlagsAt(b.table)] = 3; },
                     Outcome::Inconsistent},
        MutationCase{
            "z_scale_negative",
            [](TableBytes& b) { PutLittleEndianDouble(b.table, ZScaleAt(b.table), -kZScale); },
            Outcome::Inconsistent},
        MutationCase{"z_scale_zero",
                     [](TableBytes& b) { PutLittleEndianDouble(b.table, ZScaleAt(b.table), 0); },
                     Outcome::Inconsistent},
        MutationCase{
            "z_scale_tiny",
            [](TableBytes& b) { PutLittleEndianDouble(b.table, ZScaleAt(b.table), 1e-320); },
            Outcome::Inconsistent},
        MutationCase{
            "m_scale_huge",
            [](TableBytes& b) { PutLittleEndianDouble(b.table, MScaleAt(b.table), 1e300); },
            Outcome::Found},
        MutationCase{"m_origin_not_a_number",
                     [](TableBytes& b) { PutLittleEndianDouble(b.table, MOriginAt(b.table), NAN); },
                     Outcome::Inconsistent},
        MutationCase{
            "m_origin_negative_zero",
            [](TableBytes& b) { PutLittleEndianDouble(b.table, MOriginAt(b.table), -0.0); },
            Outcome::Inconsistent}),
    [](const ::testing::TestParamInfo<MutationCase>& info) { return info.param.name; });

// A stored 0 is a point's empty coordinate, a NaN in GDAL's reading:
// its scan decides.
TEST(FileGdbPointTest, ZeroCoordinateIsLeftToGdal) {
    QTemporaryDir folder;
    const QString gdb = QDir(folder.path()).filePath(u"zero.gdb"_s);
    WriteGeodatabase(gdb, {"POINT (1 2)", "POINT (3 4)"}, "POINT");
    const QString table = TableFile(gdb);
    TableBytes bytes{ReadBytes(table), {}};
    bytes.tablx = ReadBytes(table.left(table.size() - 5) + u"tablx"_s);
    // Type 1 is a plain point: the byte after it starts the stored x.
    ASSERT_EQ(std::uint8_t(bytes.table[bytes.Blob(1)]), 1) << "not the point layout expected";
    // A zero byte has no continuation bit, so the integer ends there with the value 0, however
    // many bytes x took before.
    bytes.table[bytes.Blob(1) + 1] = 0;
    WriteBytes(table, bytes.table);
    EXPECT_EQ(TableOutcome(gdb), Outcome::Inconsistent);
    // Giving up is half of the rule; the answer that comes back through GDAL must match its scan
    // as well.
    ExpectAgreement(gdb);
}

// A point's z is stored plus one too, but GDAL takes the one off a stored 0
// in unsigned arithmetic: the greatest integer, not a NaN.
TEST(FileGdbPointTest, ZeroZWrapsAsInGdal) {
    QTemporaryDir folder;
    const QString gdb = QDir(folder.path()).filePath(u"zero_z.gdb"_s);
    WriteGeodatabase(gdb, {"POINT Z (1 2 5)", "POINT Z (3 4 1)"}, "POINTZ",
                     {u"ZORIGIN=0"_s, u"ZSCALE=1"_s});
    const QString table = TableFile(gdb);
    TableBytes bytes{ReadBytes(table), {}};
    bytes.tablx = ReadBytes(table.left(table.size() - 5) + u"tablx"_s);
    // The z is the last value of the point and takes one byte here, so it is found from the blob's
    // end, whatever the lengths of x and y.
    const qsizetype z = bytes.Blob(1) + qsizetype(std::uint8_t(bytes.table[bytes.Blob(1) - 1])) - 1;
    ASSERT_EQ(std::uint8_t(bytes.table[bytes.Blob(1)]), 9) << "not the point Z layout expected";
    // With an origin of 0 and a scale of 1, z = 1 is one step, stored as 2.
    ASSERT_EQ(std::uint8_t(bytes.table[z]), 2) << "not the z expected";
    // Taking one off 0 in 64 unsigned bits gives 18446744073709551615, which becomes the layer's
    // greatest z. The reader must return Found with that value instead of treating it as empty.
    bytes.table[z] = 0;
    WriteBytes(table, bytes.table);
    EXPECT_EQ(TableOutcome(gdb), Outcome::Found);
    ExpectAgreement(gdb);
}

// Counties of North Carolina from Debian's r-cran-sf, written by ogr2ogr:
// as they are, and with each county's births of 1974 as its Z and M values
// of 0.
class FileGdbRealDataTest : public ::testing::TestWithParam<QStringList> {};

TEST_P(FileGdbRealDataTest, NorthCarolinaCountiesGiveGdalsScan) {
    const QString nc = u"/usr/lib/R/site-library/sf/shape/nc.shp"_s;
    // The test is skipped, not failed, on machines without the dataset.
    if (!QFileInfo::exists(nc))
        GTEST_SKIP() << nc.toStdString() << " comes with Debian's r-cran-sf";
    QTemporaryDir folder;
    const QString gdb = QDir(folder.path()).filePath(u"nc.gdb"_s);
    QProcess ogr2ogr;
    // The parameter's options go at the end of the common ones; an empty list converts the
    // counties as they are.
    ogr2ogr.start(
        u"ogr2ogr"_s,
        QStringList{u"-f"_s, u"OpenFileGDB"_s, gdb, nc, u"-nln"_s, kLayerName} + GetParam());
    ASSERT_TRUE(ogr2ogr.waitForFinished(60000));
    ASSERT_EQ(ogr2ogr.exitCode(), 0) << ogr2ogr.readAllStandardError().toStdString();
    // Found is required, so real polygons must be read by the table reader and not just come out
    // right through GDAL.
    EXPECT_EQ(TableOutcome(gdb), Outcome::Found);
    ExpectAgreement(gdb);
}

INSTANTIATE_TEST_SUITE_P(Counties, FileGdbRealDataTest,
                         ::testing::Values(QStringList{}, QStringList{u"-zfield"_s, u"BIR74"_s,
                                                                      u"-dim"_s, u"XYZM"_s}),
                         [](const ::testing::TestParamInfo<QStringList>& info) {
                             // The empty option list is the conversion without Z and M; the name
                             // keeps the two runs apart in the report.
                             return info.param.isEmpty() ? "as_stored" : "births_as_z_with_m";
                         });

// A FIFO where a table's offsets should be, and a path only GDAL can open:
// the reader opens neither for reading, so it never waits.
TEST(FileGdbHostilePathTest, FifoAndVirtualPathsAreLeftToGdal) {
    QTemporaryDir folder;
    const QString gdb = QDir(folder.path()).filePath(u"fifo.gdb"_s);
    WriteGeodatabase(gdb, {"POINT (1 2)"}, "POINT");
    const QString table = TableFile(gdb);
    const QString tablx = table.left(table.size() - 5) + u"tablx"_s;
    {
        // GDAL opens the geodatabase while the offsets are still an ordinary file. The FIFO takes
        // the name afterwards, so the reader alone meets it.
        const GDALDatasetUniquePtr dataset = OpenVector(gdb);
        ASSERT_TRUE(dataset);
        OGRLayer* layer = dataset->GetLayerByName(kLayer);
        ASSERT_TRUE(layer);
        ASSERT_TRUE(QFile::remove(tablx));
        // Opening a FIFO for reading normally blocks until someone writes to it, and nobody does
        // here: a reader that tried would hang the test instead of failing it.
        ASSERT_EQ(::mkfifo(LocalPath(tablx).c_str(), 0600), 0);
        EXPECT_EQ(ReadLayerFileGdbTable(*dataset, *layer, [](double) { return true; }).outcome,
                  Outcome::Inconsistent);
    }
    // Turns the name's last letter from x to e, which gives the table's own path again: an
    // ordinary table beside a FIFO of offsets.
    EXPECT_EQ(
        ReadFileGdbTableFiles(tablx.left(tablx.size() - 1) + u"e"_s, [](double) { return true; })
            .outcome,
        Outcome::Inconsistent);
    ASSERT_TRUE(QFile::remove(table));
    // Now the table itself is a FIFO too, so the first file the reader looks at must be refused
    // without waiting.
    ASSERT_EQ(::mkfifo(LocalPath(table).c_str(), 0600), 0);
    EXPECT_EQ(ReadFileGdbTableFiles(table, [](double) { return true; }).outcome,
              Outcome::Inconsistent);
    // A path in GDAL's virtual file system and a bare URL: neither is a file on the local disk, so
    // the reader must give up on both.
    for (const char* path : {"/vsicurl/http://127.0.0.1:9/x.gdb/a00000009.gdbtable",
                             "http://127.0.0.1:9/x.gdb/a00000009.gdbtable"})
        EXPECT_EQ(
            ReadFileGdbTableFiles(QString::fromUtf8(path), [](double) { return true; }).outcome,
            Outcome::Inconsistent)
            << path;
}

// The layer can be read through GDAL, but its files exist only in GDAL's memory. The reader must
// notice that it has no files on disk to read.
TEST(FileGdbHostilePathTest, GeodatabaseInGdalsMemoryIsLeftToGdal) {
    const QString gdb = u"/vsimem/filegdb_extent_test.gdb"_s;
    {
        // The block closes the dataset, which finishes writing it, before it is opened again for
        // reading.
        GDALDatasetUniquePtr dataset = CreateVectorDataset("OpenFileGDB", gdb);
        OGRLayer* layer = dataset->CreateLayer(kLayer, nullptr, wkbPoint);
        ASSERT_TRUE(layer);
        OGRFeature feature(layer->GetLayerDefn());
        // The feature takes ownership of the point and deletes it.
        feature.SetGeometryDirectly(new OGRPoint(1, 2));
        ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
    const GDALDatasetUniquePtr dataset = OpenVector(gdb);
    ASSERT_TRUE(dataset);
    EXPECT_EQ(ReadLayerFileGdbTable(*dataset, *dataset->GetLayerByName(kLayer),
                                    [](double) { return true; })
                  .outcome,
              Outcome::Inconsistent);
    // Files in GDAL's memory outlive the test, as no temporary folder removes them.
    VSIRmdirRecursive(LocalPath(gdb).c_str());
}

// Enough rows for several chunks: progress rises to the whole, and a
// cancel is heeded.
TEST(FileGdbProgressTest, ReportsSharesAndHeedsCancel) {
    QTemporaryDir folder;
    const QString gdb = QDir(folder.path()).filePath(u"many.gdb"_s);
    std::vector<std::string> points;
    // Lays 70000 different points on a grid 977 wide: x runs from 0 to 976 and y from 0 to 71, as
    // 69999 / 977 is 71.
    for (int i = 0; i < 70000; ++i)
        points.push_back("POINT (" + std::to_string(i % 977) + " " + std::to_string(i / 977) + ")");
    WriteGeodatabase(gdb, points, "POINT");
    std::vector<double> shares;
    // An assertion, since shares from a reader that gave up would say nothing about progress.
    ASSERT_EQ(TableOutcome(gdb, &shares), Outcome::Found);
    ASSERT_FALSE(shares.empty());
    // Equal neighbours are allowed; a share that falls back is not.
    for (std::size_t i = 1; i < shares.size(); ++i) EXPECT_LE(shares[i - 1], shares[i]);
    // Compared exactly: the last report must be the whole, not a sum that comes close to it.
    EXPECT_EQ(shares.back(), 1.0);
    // The callback refuses at the first share. Cancelled must stay apart from Inconsistent, which
    // would mean leaving the table to GDAL.
    EXPECT_EQ(TableOutcome(gdb, nullptr, [](double) { return false; }), Outcome::Cancelled);
    ExpectAgreement(gdb);
}

}  // namespace
}  // namespace tarvik::catalog
