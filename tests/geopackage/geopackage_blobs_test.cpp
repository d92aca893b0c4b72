// The blob reader on GeoPackages that GDAL wrote, on their blobs rewritten
// to lie or break, on files and tables it must leave to GDAL, and on
// Debian's sample file: where it answers, its answer is GDAL's scan's.

#include "import/geopackage/geopackage_blobs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <bit>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/geopackage/geopackage_fixtures.h"

namespace tarvik::geopackage {
namespace {

using namespace tarvik::testing;
using Outcome = GeopackageBlobs::Outcome;

// Compares doubles by their bit patterns, because == calls -0 and 0 equal and would let a wrong
// sign on a zero bound pass.
std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

class GeopackageBlobsTest : public ::testing::Test {
  protected:
    // Each test gets its own temporary folder, deleted with the fixture, so tests can reuse a file
    // name without meeting each other's files.
    std::string path(const char* name) const {
        return QDir(folder_.path()).filePath(QString::fromUtf8(name)).toStdString();
    }
    QTemporaryDir folder_;
};

// The callback answers true to each progress report, so a read through this helper is never
// cancelled. ReportsProgressAndCancels passes its own callback instead.
GeopackageBlobs Read(const std::string& file, const std::string& table, unsigned threads = 0) {
    return ReadGeopackageBlobs(
        {file, table, "geom"}, [](double) { return true; }, threads);
}

// An axis that no geometry carries must be missing on both sides, and its min and max are then not
// looked at. A failed ASSERT leaves only this helper, so the caller still goes on to its next
// check.
void ExpectRange(const AxisBounds& ours, const std::optional<ValueRange>& gdal) {
    ASSERT_EQ(ours.any, gdal.has_value());
    if (!gdal) return;
    EXPECT_EQ(Bits(ours.min), Bits(gdal->min));
    EXPECT_EQ(Bits(ours.max), Bits(gdal->max));
}

// Ours equals GDAL's scan of the layer to the bit, on one thread and on several.
void ExpectGdalsExtent(const std::string& file, const std::string& table) {
    // One GDAL scan serves both thread counts, so a difference between the two runs shows up as a
    // mismatch with the same reference.
    const GdalScan gdal = ScanWithGdal(file, table);
    for (const unsigned threads : {1u, 4u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        const GeopackageBlobs ours = Read(file, table, threads);
        // A layer of nulls and empties has no bounds to compare, so only the outcome counts. The
        // loop goes on, so that the run on four threads is checked too.
        if (gdal.outcome == GdalScan::Outcome::NoGeometries) {
            EXPECT_EQ(ours.outcome, Outcome::NoGeometries);
            continue;
        }
        // A GDAL scan that failed stops the comparison here, since its bounds would mean nothing.
        ASSERT_EQ(gdal.outcome, GdalScan::Outcome::Found);
        ASSERT_EQ(ours.outcome, Outcome::Found);
        EXPECT_EQ(Bits(ours.bounds.x.min), Bits(gdal.minX));
        EXPECT_EQ(Bits(ours.bounds.y.min), Bits(gdal.minY));
        EXPECT_EQ(Bits(ours.bounds.x.max), Bits(gdal.maxX));
        EXPECT_EQ(Bits(ours.bounds.y.max), Bits(gdal.maxY));
        ExpectRange(ours.bounds.z, gdal.ranges.z);
        ExpectRange(ours.bounds.m, gdal.ranges.m);
    }
}

// The name becomes the suffix of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
struct LayerCase {
    const char* name;
    GpkgLayer layer;
};

const LayerCase kLayers[] = {
    {"points_with_nulls_and_empties",
     {"wells", {"POINT (3 4)", "", "POINT EMPTY", "POINT (-7.5 12.25)"}, wkbPoint}},
    {"polygons_z",
     {"blocks",
      {"POLYGON Z ((0 0 1, 10 0 2, 10 10 3, 0 0 1))", "",
       "POLYGON Z ((-5 -5 -40, -4 -5 -41, -4 -4 -42, -5 -5 -40))"},
      wkbPolygon25D}},
    {"lines_m", {"routes", {"LINESTRING M (0 0 0, 5 5 10)", "LINESTRING M EMPTY"}, wkbLineStringM}},
    {"multipolygons_zm",
     {"parcels",
      {"MULTIPOLYGON ZM (((0 0 1 2, 1 0 3 4, 1 1 5 6, 0 0 1 2)), EMPTY)",
       "MULTIPOLYGON ZM (((50 60 -1 -2, 51 60 -3 -4, 51 61 -5 -6, 50 60 -1 -2)))"},
      wkbMultiPolygonZM}},
    {"every_simple_type_in_one_layer",
     {"mixed",
      {"POINT (1 1)", "LINESTRING (2 2, 3 -3)", "POLYGON ((4 4, 5 4, 5 5, 4 4))",
       "MULTIPOINT ((6 6), EMPTY)", "MULTILINESTRING ((7 7, 8 8))",
       "MULTIPOLYGON (((9 9, 10 9, 10 10, 9 9)))",
       "GEOMETRYCOLLECTION (POINT (-11 11), GEOMETRYCOLLECTION (LINESTRING (12 12, 13 14)))"},
      wkbUnknown}},
    {"signed_zeros_across_features",
     {"zeros", {"POINT (-0 0)", "POINT (0 -0)", "LINESTRING (0 0, -0 -0)"}, wkbUnknown}},
    {"only_nulls_and_empties", {"nothing", {"", "POLYGON EMPTY", ""}, wkbPolygon}},
    {"no_rows", {"none", {}, wkbPolygon}},
};

class GeopackageAgreementTest : public GeopackageBlobsTest,
                                public ::testing::WithParamInterface<LayerCase> {};

TEST_P(GeopackageAgreementTest, ExtentIsGdalsScan) {
    const std::string file = path("layer.gpkg");
    WriteGeopackage(file, {GetParam().layer});
    ExpectGdalsExtent(file, GetParam().layer.name);
}

INSTANTIATE_TEST_SUITE_P(Layers, GeopackageAgreementTest, ::testing::ValuesIn(kLayers),
                         [](const auto& info) { return std::string(info.param.name); });

// The three layers lie apart, so a row read from the wrong table would stretch the extent: one
// road vertex at 0 would pull the parcels' minimum x down from 500.
TEST_F(GeopackageBlobsTest, ReadsEachLayerOfAFileAlone) {
    const std::string file = path("city.gpkg");
    WriteGeopackage(file,
                    {{"roads", {"LINESTRING (0 0, 100 50)"}, wkbLineString},
                     {"parcels", {"POLYGON ((500 500, 600 500, 600 650, 500 500))"}, wkbPolygon},
                     {"wells", {"POINT (-20 -30)", "POINT (-10 -5)"}, wkbPoint}});
    for (const char* table : {"roads", "parcels", "wells"}) {
        SCOPED_TRACE(table);
        ExpectGdalsExtent(file, table);
    }
    // Fixed numbers, so that the test doesn't rest on GDAL's scan alone.
    EXPECT_EQ(Read(file, "parcels").bounds.x.min, 500);
    EXPECT_EQ(Read(file, "wells").bounds.x.max, -10);
}

// Blobs rewritten as other writers store them: envelopes that lie (the
// header's box is a claim), big-endian WKB, the Z flag bit, no envelope.
TEST_F(GeopackageBlobsTest, ReadsTheWkbWhateverTheHeaderClaims) {
    const std::string file = path("claims.gpkg");
    // Rows 1 to 4 are placeholders to be overwritten below. They lie at or near the origin, so one
    // that kept its old blob would drag the minimum x to 0 and fail the test.
    WriteGeopackage(file, {{"blocks",
                            {"POLYGON Z ((0 0 1, 1 0 1, 1 1 1, 0 0 1))", "POINT Z (0 0 0)",
                             "POINT Z (0 0 0)", "POINT Z (0 0 0)"},
                            wkbUnknown}});
    // The envelope claims x and y from 1 to 2, while the polygon starts at x 400000. A reader that
    // believed the header would report a minimum x of 1.
    PutBlob(file, "blocks", 1,
            MakeBlob("POLYGON Z ((400000 5000000 10, 400100 5000000 12, 400100 5000100 11, "
                     "400000 5000000 10))",
                     wkbNDR, wkbVariantIso, std::vector<double>{1, 2, 1, 2}));
    PutBlob(file, "blocks", 2, MakeBlob("POINT Z (399999.5 5000050 -3)", wkbXDR, wkbVariantIso));
    // The ISO variant marks Z by adding 1000 to the type, so a line is 1002. The old one sets the
    // top bit instead, giving 0x80000002. Here that bit also has to be read big-endian.
    PutBlob(file, "blocks", 3,
            MakeBlob("LINESTRING Z (400050 5000200 7, 400060 5000210 8)", wkbXDR, wkbVariantOldOgc,
                     std::vector<double>{0, 0, 0, 0}));
    // Each point inside a multipoint has its own byte order and type, so the Z flag has to be
    // understood at both levels.
    PutBlob(file, "blocks", 4,
            MakeBlob("MULTIPOINT Z ((400001 4999999 99))", wkbNDR, wkbVariantOldOgc));
    ExpectGdalsExtent(file, "blocks");
    const GeopackageBlobs ours = Read(file, "blocks");
    // The expected values come from different rows: minimum x and minimum z from row 2, maximum y
    // from row 3 and maximum z from row 4. Skipping or misreading one of these rows therefore
    // shows.
    EXPECT_EQ(ours.bounds.x.min, 399999.5);
    EXPECT_EQ(ours.bounds.y.max, 5000210);
    EXPECT_EQ(ours.bounds.z.min, -3);
    EXPECT_EQ(ours.bounds.z.max, 99);
}

// The blob is made by a function so that GDAL parses the WKT while the test runs. An exception
// then fails that one case instead of ending the program during static initialisation.
struct BrokenBlobCase {
    const char* name;
    std::function<Blob()> blob;
    Outcome expected;
};

// The WKB of a two-point line takes 1 + 4 + 4 + 32 = 41 bytes. Losing 3 leaves the count at two
// points but cuts the last y short.
Blob Truncated(Blob blob) {
    blob.resize(blob.size() - 3);
    return blob;
}

// The count follows the byte order (1 byte) and the type (4 bytes), hence the 5. It is written low
// byte first, so 1000 becomes E8 03 00 00. This fits only a little-endian line without an
// envelope.
Blob WithLineCount(Blob blob, std::uint32_t count) {
    for (int i = 0; i < 4; ++i)
        blob[kBlobHeader + 5 + std::size_t(i)] = std::uint8_t(count >> (8 * i));
    return blob;
}

// Skips the 9 bytes before the points and the 16 of the first point, which lands on the second
// point's x. It needs a little-endian 2D line with at least two points and no envelope.
Blob WithSecondX(Blob blob, double x) {
    const std::uint64_t bits = Bits(x);
    for (int i = 0; i < 8; ++i)
        blob[kBlobHeader + 9 + 16 + std::size_t(i)] = std::uint8_t(bits >> (8 * i));
    return blob;
}

// Infinity is the one case expected to name its row; the others, NaN included, are handed over as
// Inconsistent. The arc is well-formed WKB of a curve type. The empty blob of text_not_blob is
// never written, because the test sets that row by SQL.
const BrokenBlobCase kBroken[] = {
    {"truncated_wkb", [] { return Truncated(MakeBlob("LINESTRING (1 2, 3 4)")); },
     Outcome::Inconsistent},
    {"count_past_the_end", [] { return WithLineCount(MakeBlob("LINESTRING (1 2, 3 4)"), 1000); },
     Outcome::Inconsistent},
    {"nan", [] { return WithSecondX(MakeBlob("LINESTRING (1 2, 3 4)"), std::nan("")); },
     Outcome::Inconsistent},
    {"arc", [] { return MakeBlob("CIRCULARSTRING (0 0, 1 1, 2 0)"); }, Outcome::Inconsistent},
    {"text_not_blob", [] { return Blob{}; }, Outcome::Inconsistent},
    {"infinity",
     [] {
         return WithSecondX(MakeBlob("LINESTRING (1 2, 3 4)"),
                            std::numeric_limits<double>::infinity());
     },
     Outcome::NotFinite},
};

class BrokenBlobTest : public GeopackageBlobsTest,
                       public ::testing::WithParamInterface<BrokenBlobCase> {};

// The third of four rows is broken; where ours says NotFinite, GDAL's scan
// fails on that same row.
TEST_P(BrokenBlobTest, LeavesTheTableToGdalOrNamesTheRow) {
    const std::string file = path("broken.gpkg");
    WriteGeopackage(file, {{"lines",
                            {"LINESTRING (0 0, 1 1)", "LINESTRING (2 2, 3 3)",
                             "LINESTRING (4 4, 5 5)", "LINESTRING (6 6, 7 7)"},
                            wkbUnknown}});
    // PutBlob binds its value as a blob, so a value of SQLite's text type has to go in through an
    // UPDATE.
    if (std::string(GetParam().name) == "text_not_blob")
        RunSql(file, "UPDATE lines SET geom = 'POINT (1 2)' WHERE fid = 3");
    else
        PutBlob(file, "lines", 3, GetParam().blob());
    for (const unsigned threads : {1u, 4u}) {
        const GeopackageBlobs ours = Read(file, "lines", threads);
        EXPECT_EQ(ours.outcome, GetParam().expected);
        if (ours.outcome == Outcome::NotFinite) {
            // The row is named by its fid, and must be the same one whether one thread or four did
            // the reading.
            EXPECT_EQ(ours.feature, 3);
            EXPECT_EQ(ScanWithGdal(file, "lines").outcome, GdalScan::Outcome::Failed);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Blobs, BrokenBlobTest, ::testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

// A view or a table without rowid has no rowids to read in ranges; a name
// no table has is no table.
TEST_F(GeopackageBlobsTest, LeavesWhatIsNoRowidTableToGdal) {
    const std::string file = path("views.gpkg");
    WriteGeopackage(file, {{"roads", {"LINESTRING (0 0, 100 50)"}, wkbLineString}});
    // A declared column called rowid hides SQLite's built-in one, so in "shadowed" the name yields
    // the text 'x' rather than a row number. The geometry in all three is a copy of a readable
    // one, which leaves the shape of the table or view as the only reason to decline.
    RunSql(file,
           "CREATE VIEW roads_view AS SELECT fid, geom FROM roads;"
           "CREATE TABLE keyed (code TEXT PRIMARY KEY, geom BLOB) WITHOUT ROWID;"
           "INSERT INTO keyed SELECT 'a', geom FROM roads;"
           "CREATE TABLE shadowed (rowid TEXT, geom BLOB);"
           "INSERT INTO shadowed SELECT 'x', geom FROM roads;");
    for (const char* table : {"roads_view", "keyed", "shadowed", "missing"}) {
        SCOPED_TRACE(table);
        EXPECT_EQ(Read(file, table).outcome, Outcome::Inconsistent);
    }
    // The table exists here and only the geometry column doesn't.
    EXPECT_EQ(
        ReadGeopackageBlobs({file, "roads", "no_such_column"}, [](double) { return true; }).outcome,
        Outcome::Inconsistent);
}

// Rows committed to the write-ahead log but not yet to the database file
// are read, as GDAL reads them.
TEST_F(GeopackageBlobsTest, ReadsRowsStillInTheWriteAheadLog) {
    const std::string file = path("wal.gpkg");
    WriteGeopackage(file, {{"roads", {"LINESTRING (0 0, 100 50)"}, wkbLineString}});
    // The journal mode is stored in the database file, so it holds for the connections opened
    // later.
    RunSql(file, "PRAGMA journal_mode = WAL");
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    // This connection must stay open until the reads are done: when the last one closes, SQLite
    // moves the log into the database file and deletes it, and the test would no longer test the
    // log.
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> writer(raw, &sqlite3_close);
    // Turns off automatic checkpoints, so the commit below stays in the log.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA wal_autocheckpoint = 0", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const Blob far = MakeBlob("POINT (-900 -800)");
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "INSERT INTO roads (geom) VALUES (?1)", -1, &insert, nullptr),
              SQLITE_OK);
    // SQLITE_STATIC makes SQLite use the bytes in place, so the blob must outlive the statement.
    sqlite3_bind_blob(insert, 1, far.data(), int(far.size()), SQLITE_STATIC);
    EXPECT_EQ(sqlite3_step(insert), SQLITE_DONE);
    // The statement must go before the connection, because sqlite3_close refuses to close while
    // one is left.
    sqlite3_finalize(insert);
    // Without a filled log the checks below would pass for the wrong reason.
    ASSERT_GT(QFile(QString::fromStdString(file + "-wal")).size(), 0);
    // The road alone starts at x 0, so -900 can come only from the row in the log.
    EXPECT_EQ(Read(file, "roads").bounds.x.min, -900);
    ExpectGdalsExtent(file, "roads");
}

// A writer's lock is waited for a while, never for good.
TEST_F(GeopackageBlobsTest, GivesUpOnALockThatStays) {
    const std::string file = path("locked.gpkg");
    WriteGeopackage(file, {{"roads", {"LINESTRING (0 0, 100 50)"}, wkbLineString}});
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> writer(raw, &sqlite3_close);
    // Outside WAL mode an exclusive transaction keeps other connections from reading as well as
    // from writing.
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Read(file, "roads").outcome, Outcome::Inconsistent);
    // The limit only tells a bounded wait from an endless one, with room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    // The same file reads well once the lock is gone, so the lock was what stopped the first read.
    EXPECT_EQ(Read(file, "roads").outcome, Outcome::Found);
}

// Nothing that is not a plain database file beside plain sidecars is
// opened: no FIFO (which would block the open), no GDAL virtual path or
// URL, no folder; a file cut short is SQLite's to refuse.
TEST_F(GeopackageBlobsTest, LeavesHostileFilesToGdal) {
    const std::string file = path("city.gpkg");
    WriteGeopackage(file, {{"roads", {"LINESTRING (0 0, 100 50)"}, wkbLineString}});
    {
        // Both files close at the end of this block, which flushes the cut copy to disk before it
        // is read.
        QFile whole(QString::fromStdString(file));
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QFile cut(QString::fromStdString(path("cut.gpkg")));
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(bytes.left(bytes.size() / 2));
    }
    EXPECT_EQ(Read(path("cut.gpkg"), "roads").outcome, Outcome::Inconsistent);
    // The database itself stays whole, so the FIFO beside it is the only cause to decline. Each is
    // removed before the next is made, to test every sidecar name alone.
    for (const char* sidecar : {"-wal", "-journal", "-shm"}) {
        SCOPED_TRACE(sidecar);
        const std::string fifo = file + sidecar;
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        EXPECT_EQ(Read(file, "roads").outcome, Outcome::Inconsistent);
        ::unlink(fifo.c_str());
    }
    const std::string pipe = path("pipe.gpkg");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The "file:" name is SQLite's URI form of the good database: it would be Found if the name
    // were taken as a URI instead of a plain path.
    for (const std::string& name : std::vector<std::string>{
             pipe, "/vsicurl/http://127.0.0.1:9/city.gpkg", "http://127.0.0.1:9/city.gpkg",
             "file:" + file, folder_.path().toStdString(), path("gone.gpkg"), ""}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Read(name, "roads").outcome, Outcome::Inconsistent);
    }
    // Shows that the good file survived the loops and that the refusals weren't due to its
    // content.
    EXPECT_EQ(Read(file, "roads").outcome, Outcome::Found);
}

// A table of many chunks: progress rises to the whole, and a cancel at
// any point ends the read.
TEST_F(GeopackageBlobsTest, ReportsProgressAndCancels) {
    const std::string file = path("many.gpkg");
    WriteGeopackage(file, {{"wells", {"POINT (1 2)", "POINT (-3 4)"}, wkbPoint}});
    // Each INSERT doubles the table, so 2 rows become 2 * 2^17 = 262144. The fid is left out so
    // that each copy gets a new one, and a single transaction spares a commit per step.
    std::string doubling = "BEGIN;";
    for (int i = 0; i < 17; ++i)
        doubling += "INSERT INTO wells (geom, name) SELECT geom, name FROM wells;";
    RunSql(file, doubling + "COMMIT;");
    std::vector<double> shares;
    const GeopackageBlobs read = ReadGeopackageBlobs(
        {file, "wells", "geom"},
        [&](double share) {
            // Nothing guards this vector, so the test relies on progress calls not overlapping,
            // even with four threads reading.
            shares.push_back(share);
            return true;
        },
        4);
    ASSERT_EQ(read.outcome, Outcome::Found);
    EXPECT_EQ(read.bounds.x.min, -3);
    ASSERT_GE(shares.size(), 2u);
    EXPECT_EQ(shares.back(), 1.0);
    for (const double share : shares) EXPECT_TRUE(share >= 0 && share <= 1) << share;

    // The callback says yes stopAt times and then no. With 0 the first call already cancels; with
    // 10 reports in the full read, five pass and the sixth cancels.
    for (const std::size_t stopAt : {std::size_t(0), shares.size() / 2}) {
        std::size_t calls = 0;
        const GeopackageBlobs cancelled = ReadGeopackageBlobs(
            {file, "wells", "geom"}, [&](double) { return calls++ < stopAt; }, 4);
        EXPECT_EQ(cancelled.outcome, Outcome::Cancelled) << stopAt;
    }
}

// Debian's r-cran-sf ships a GeoPackage of North Carolina's counties.
TEST(GeopackageSampleTest, ReadsDebiansSampleAsGdalDoes) {
    const std::string file = "/usr/lib/R/site-library/sf/gpkg/nc.gpkg";
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) GTEST_SKIP() << "r-cran-sf is not installed";
    // The table is itself called nc.gpkg, so its name must be quoted: bare, SQL would take the dot
    // as parting a schema from a table.
    ExpectGdalsExtent(file, "nc.gpkg");
}

}  // namespace
}  // namespace tarvik::geopackage
