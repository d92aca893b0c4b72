// A FlatGeobuf file's extent against GDAL's own scan of its geometries, on
// files GDAL writes, then on their bytes made to lie in each way a header,
// a size prefix or a feature can: the features reader reads what it can
// vouch for and hands the rest to GDAL.

#include <arpa/inet.h>
#include <cpl_error.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <ogrsf_frmts.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/flatgeobuf/flatgeobuf_features.h"
#include "tests/import_catalog/gdal_layer_scan.h"
#include "tests/support/fixture_writing.h"
#include "tests/support/special_files.h"

namespace tarvik::catalog {
namespace {

using namespace tarvik::testing;
using Outcome = FlatGeobufFeatures::Outcome;

// The mutations write these over stored coordinates, and the reader must tell the two apart: a NaN
// gives Outcome::Inconsistent, an infinity of either sign gives Outcome::NotFinite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// What GDAL's scan of every feature's geometry gives: an extent, nothing, or
// the messages it ends with (the driver's, then its summary).
struct GdalScan {
    // Unset both when the scan failed and when there was nothing to measure; failures being empty
    // or not tells the two apart.
    std::optional<Extent> extent;
    ZmRanges ranges;
    // The Z range taken from GDAL's 3D envelopes, a second source that ExpectAgreement holds
    // against ranges.z.
    std::optional<ValueRange> envelopeZ;
    std::vector<std::string> failures;  // empty when GDAL read every feature
};

// GDAL calls this with no argument of ours, so the vector comes from the user data given to
// CPLPushErrorHandlerEx. Warnings and debug messages rank below CE_Failure and are dropped, so a
// file that merely draws a warning still counts as read. Trimming matters because ExpectAgreement
// looks for the text inside our own message.
void CPL_STDCALL KeepFailure(CPLErr level, CPLErrorNum, const char* message) {
    auto* failures = static_cast<std::vector<std::string>*>(CPLGetErrorHandlerUserData());
    if (level >= CE_Failure)
        failures->push_back(QString::fromUtf8(message).trimmed().toStdString());
}

// A file GDAL cannot open as a layer has neither extent nor failures.
GdalScan ScanWithGdal(const QString& path) {
    // Several tests scan in one process, and the drivers need registering once, before the first
    // Open.
    static std::once_flag registered;
    std::call_once(registered, [] { GDALAllRegister(); });
    GdalScan scan;
    CPLPushErrorHandlerEx(KeepFailure, &scan.failures);
    // Declared before the dataset and so destroyed after it: the dataset closes while our handler
    // is still installed, and the early return pops the handler too.
    struct Pop {
        ~Pop() { CPLPopErrorHandler(); }
    } pop;
    const GDALDatasetUniquePtr dataset(
        GDALDataset::Open(LocalPath(path).c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY));
    // A failed Open has already sent its messages to KeepFailure. They are cleared so that the
    // caller sees neither extent nor failures, not a scan that failed.
    if (!dataset || dataset->GetLayerCount() == 0) {
        scan.failures.clear();
        return scan;
    }
    // The callback turns true as soon as KeepFailure has stored a message, and notFinite carries
    // the number of a feature with an infinite or NaN coordinate. With 2 in it, the last failure
    // reads "feature 2 has coordinates that are not finite".
    const LayerScan layer =
        ScanLayer(*dataset->GetLayer(0), [&] { return !scan.failures.empty(); });
    if (layer.notFinite)
        scan.failures.push_back("feature " + std::to_string(*layer.notFinite) +
                                " has coordinates that are not finite");
    else if (scan.failures.empty()) {
        // Copied only when no failure was kept, so a partial extent from a scan that broke off is
        // never compared.
        scan.extent = layer.extent;
        scan.ranges = layer.ranges;
        scan.envelopeZ = layer.envelopeZ;
    }
    return scan;
}

// The same shape as GdalScan for our own reader: failure is empty after a successful read and
// holds the text to compare otherwise.
struct Read {
    std::optional<Extent> extent;
    ZmRanges ranges;
    QString failure;
};

// Goes through ReadDatasetExtent, the catalog's whole path, where FeaturesOutcome asks the
// features reader alone. A Failure becomes its description and a missing result becomes
// "cancelled"; an exception of another kind leaves the function and fails the test.
Read ReadTarvik(const QString& path) {
    try {
        const std::optional<DatasetExtent> read = ReadDatasetExtent(path, {});
        if (!read) return {std::nullopt, {}, QStringLiteral("cancelled")};
        return {read->extent, read->ranges, {}};
    } catch (const Failure& failure) {
        return {std::nullopt, {}, failure.description()};
    }
}

// A range's bits, which tell a zero's sign apart; nothing stays nothing.
std::vector<std::uint64_t> RangeBits(const std::optional<ValueRange>& range) {
    // As doubles 0.0 and -0.0 compare equal, but their bits are 0 and 0x8000000000000000, so
    // comparing these vectors shows which zero was kept. An absent range gives an empty vector,
    // which differs from that of any present range.
    if (!range) return {};
    return {std::bit_cast<std::uint64_t>(range->min), std::bit_cast<std::uint64_t>(range->max)};
}

// Tarvik gives GDAL's extent bit for bit, or fails with GDAL's message;
// with no geometries, both have nothing.
void ExpectAgreement(const QString& path) {
    // Three cases follow: GDAL failed, GDAL found an extent, or it found nothing. None of them
    // checks which route our reader took to its answer, so the callers check FeaturesOutcome
    // beside this.
    const GdalScan gdal = ScanWithGdal(path);
    const Read ours = ReadTarvik(path);
    if (!gdal.failures.empty()) {
        EXPECT_FALSE(ours.extent) << "GDAL fails with: " << gdal.failures.back();
        // GDAL may leave several messages and ours needs to contain just one of them, so a
        // description that wraps the message in more words still matches.
        EXPECT_TRUE(std::any_of(gdal.failures.begin(), gdal.failures.end(),
                                [&](const std::string& failure) {
                                    return ours.failure.contains(QString::fromStdString(failure));
                                }))
            << ours.failure.toStdString() << " gives none of GDAL's messages, the last "
            << gdal.failures.back();
    } else if (gdal.extent) {
        // Fatal on a mismatch because the next line dereferences ours.extent. Equality treats 0
        // and -0 as the same, so the bits are compared separately, with a message of their own.
        ASSERT_EQ(ours.extent, gdal.extent) << ours.failure.toStdString();
        EXPECT_EQ(ExtentBits(*ours.extent), ExtentBits(*gdal.extent)) << "a zero's sign differs";
        EXPECT_EQ(RangeBits(ours.ranges.z), RangeBits(gdal.ranges.z)) << "Z ranges differ";
        EXPECT_EQ(RangeBits(ours.ranges.m), RangeBits(gdal.ranges.m)) << "M ranges differ";
        // GDAL's own 3D envelopes hold the same Z values.
        EXPECT_EQ(gdal.ranges.z, gdal.envelopeZ);
    } else {
        // Reached for a layer without geometries and for a file GDAL cannot open. Our reader has
        // to say why it has no extent, not return nothing in silence.
        EXPECT_FALSE(ours.extent);
        EXPECT_FALSE(ours.failure.isEmpty()) << "no geometries, yet no failure";
    }
}

// Runs the features reader without the fall-back to GDAL, so a test sees whether the reader
// vouched for the file or declined it. The callback answers true each time, so the outcome is
// never a cancellation.
Outcome FeaturesOutcome(const QString& path) {
    return ReadFlatGeobufFile(path, [](double) { return true; }).outcome;
}

// A FlatGeobuf layer written by GDAL, one feature per WKT geometry, each
// with a name and a number so that every feature has properties.
void WriteFlatGeobuf(const QString& path, OGRwkbGeometryType type,
                     const std::vector<std::string>& wkts, bool index) {
    // The smart pointer closes the dataset when the function returns, and closing completes the
    // file, so callers read the path only after this call.
    GDALDatasetUniquePtr dataset = CreateVectorDataset("FlatGeobuf", path);
    OGRSpatialReference srs;
    // Keeps x as the easting and y as the northing whatever axis order the authority's definition
    // gives.
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    srs.importFromEPSG(32618);
    // GDAL's option lists end with a null pointer. Without an index the features lie right after
    // the header in the order written, which Walk and the mutations rely on; with one, GDAL
    // chooses the order.
    const char* const options[] = {index ? "SPATIAL_INDEX=YES" : "SPATIAL_INDEX=NO", nullptr};
    OGRLayer* layer = dataset->CreateLayer("data", &srs, type, const_cast<char**>(options));
    if (layer == nullptr) FailFixture("layer in " + LocalPath(path));
    OGRFieldDefn name("name", OFTString);
    OGRFieldDefn number("number", OFTInteger);
    if (layer->CreateField(&name) != OGRERR_NONE || layer->CreateField(&number) != OGRERR_NONE)
        FailFixture("fields");
    // Numbers the features from 0 and is raised in the second SetField below, so a feature's name
    // and number agree: "feature 2" goes with 2.
    int i = 0;
    for (const std::string& wkt : wkts) {
        OGRGeometry* geometry = nullptr;
        if (OGRGeometryFactory::createFromWkt(wkt.c_str(), nullptr, &geometry) != OGRERR_NONE)
            FailFixture("WKT " + wkt);
        OGRFeatureUniquePtr feature(OGRFeature::CreateFeature(layer->GetLayerDefn()));
        feature->SetField(0, ("feature " + std::to_string(i)).c_str());
        feature->SetField(1, i++);
        // Hands the geometry over to the feature, which frees it; deleting it here as well would
        // free it twice.
        feature->SetGeometryDirectly(geometry);
        if (layer->CreateFeature(feature.get()) != OGRERR_NONE) FailFixture("feature");
    }
}

// One layer to write and what the features reader alone must make of it. Agreement with GDAL is
// required whatever the outcome, so Inconsistent here means a correct answer that came by way of
// GDAL.
struct GeneratedCase {
    const char* name;
    OGRwkbGeometryType type;
    std::vector<std::string> wkts;
    Outcome features;
};

class FlatGeobufGeneratedTest : public ::testing::TestWithParam<GeneratedCase> {};

// Both layouts must give the same outcome, though the index puts its nodes between header and
// features and may change the order in which the features are stored.
TEST_P(FlatGeobufGeneratedTest, GivesGdalsScanWithAndWithoutIndex) {
    for (const bool index : {false, true}) {
        SCOPED_TRACE(index ? "with index" : "without index");
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("case.fgb"));
        WriteFlatGeobuf(path, GetParam().type, GetParam().wkts, index);
        EXPECT_EQ(FeaturesOutcome(path), GetParam().features);
        ExpectAgreement(path);
    }
}

// The names become part of the tests' names, so they have to be unique and made of letters, digits
// or underscores. In Points the lowest x is written as -0 and then 0, and the lowest y as 0 and
// then -0, so ExtentBits notices which zero each side keeps. The values of 1e300 would show a loss
// of precision or range on the way.
INSTANTIATE_TEST_SUITE_P(
    Geometries, FlatGeobufGeneratedTest,
    ::testing::Values(
        GeneratedCase{"Points",
                      wkbPoint,
                      {"POINT (400000 4500000)", "POINT (-0.0 0.0)", "POINT (0.0 -0.0)",
                       "POINT (401000.25 4499000.5)"},
                      Outcome::Found},
        GeneratedCase{"Lines",
                      wkbLineString,
                      {"LINESTRING (1 2,3 4,-5 6)", "LINESTRING (10 10,10 10)",
                       "LINESTRING (1e300 -1e300,2 2)"},
                      Outcome::Found},
        GeneratedCase{"PolygonsWithHoles",
                      wkbPolygon,
                      {"POLYGON ((0 0,0 10,10 10,10 0,0 0),(2 2,2 3,3 3,3 2,2 2))",
                       "POLYGON ((-0.0 5,5 5,5 -0.0,-0.0 5))"},
                      Outcome::Found},
        GeneratedCase{"MultiPoints",
                      wkbMultiPoint,
                      {"MULTIPOINT ((1 1),(2 -2))", "MULTIPOINT ((-7 3))"},
                      Outcome::Found},
        GeneratedCase{"MultiLines",
                      wkbMultiLineString,
                      {"MULTILINESTRING ((1 1,2 2),(3 3,-4 4,5 5))", "MULTILINESTRING ((0 0,1 0))"},
                      Outcome::Found},
        GeneratedCase{"MultiPolygons",
                      wkbMultiPolygon,
                      {"MULTIPOLYGON (((0 0,0 1,1 1,0 0)),((5 5,5 6,6 6,5 5),(5.1 5.1,5.1 5.2,5.2 "
                       "5.2,5.1 5.1)))",
                       "MULTIPOLYGON (((-3 -3,-3 -2,-2 -2,-3 -3)))"},
                      Outcome::Found},
        // A zero bound's sign: the first in a ring or line, the later
        // across rings, parts and points, as GDAL's envelopes merge.
        GeneratedCase{"SignedZerosAcrossRings",
                      wkbPolygon,
                      {"POLYGON ((0 0,0 10,10 10,10 0,0 0),(-0.0 1,1 1,1 -0.0,-0.0 1))"},
                      Outcome::Found},
        GeneratedCase{"SignedZerosAcrossLines",
                      wkbMultiLineString,
                      {"MULTILINESTRING ((-0.0 5,0 1),(0 6,2 7))"},
                      Outcome::Found},
        GeneratedCase{"SignedZerosAcrossPoints",
                      wkbMultiPoint,
                      {"MULTIPOINT ((0 1),(-0.0 2),(3 -0.0),(4 0))"},
                      Outcome::Found},
        GeneratedCase{
            "MixedTypes",
            wkbUnknown,
            {"POINT (3 3)", "LINESTRING (0 0,1 1)", "MULTIPOLYGON (((9 9,9 10,10 10,9 9)))"},
            Outcome::Found},
        GeneratedCase{"EmptyBesidePoints",
                      wkbUnknown,
                      {"POINT (1 2)", "LINESTRING EMPTY", "POINT (-1 -2)"},
                      Outcome::Found},
        // Z and M: their ranges from every vertex, in the order stored.
        GeneratedCase{"PointsZ",
                      wkbPoint25D,
                      {"POINT Z (1 2 3)", "POINT Z (5 -1 -7.5)", "POINT Z (2 2 1e300)"},
                      Outcome::Found},
        GeneratedCase{"LinesM",
                      wkbLineStringM,
                      {"LINESTRING M (1 2 10,3 4 -20)", "LINESTRING M (0 0 5,1 1 5)"},
                      Outcome::Found},
        GeneratedCase{"PolygonsWithHolesZM",
                      wkbPolygonZM,
                      {"POLYGON ZM ((0 0 1 2,0 10 3 4,10 10 5 6,0 0 1 2),(2 2 -1 9,2 3 -1 9,3 3 "
                       "-1 9,2 2 -1 9))",
                       "POLYGON ZM ((20 20 0.5 -3,20 21 0.5 -3,21 21 0.5 -3,20 20 0.5 -3))"},
                      Outcome::Found},
        GeneratedCase{"MultiPointsZ",
                      wkbMultiPoint25D,
                      {"MULTIPOINT Z ((1 1 100),(2 -2 -100))", "MULTIPOINT Z ((0 0 7))"},
                      Outcome::Found},
        GeneratedCase{"MultiLinesM",
                      wkbMultiLineStringM,
                      {"MULTILINESTRING M ((1 1 7,2 2 8),(3 3 9,-4 4 -9))"},
                      Outcome::Found},
        GeneratedCase{"MultiPolygonsZM",
                      wkbMultiPolygonZM,
                      {"MULTIPOLYGON ZM (((0 0 1 1,0 1 2 2,1 1 3 3,0 0 1 1)),((5 5 -4 0,5 6 -4 "
                       "0,6 6 -4 0,5 5 -4 0)))"},
                      Outcome::Found},
        // Of equal values the first read stays, whatever its zero's sign.
        GeneratedCase{
            "SignedZerosInZAndM",
            wkbLineStringZM,
            {"LINESTRING ZM (0 0 0 -0.0,1 1 -0.0 0)", "LINESTRING ZM (2 2 -0.0 0,3 3 -0.0 0)"},
            Outcome::Found},
        GeneratedCase{"MixedTypesZ",
                      wkbSetZ(wkbUnknown),
                      {"POINT Z (3 3 3)", "LINESTRING Z (0 0 1,1 1 2)",
                       "MULTIPOLYGON Z (((9 9 -1,9 10 -1,10 10 -1,9 9 -1)))", "POINT (4 4)"},
                      Outcome::Found},
        // Curves and collections are GDAL's to read.
        GeneratedCase{"CollectionZ",
                      wkbSetZ(wkbUnknown),
                      {"POINT Z (1 2 3)", "GEOMETRYCOLLECTION Z (POINT Z (5 5 5))"},
                      Outcome::Inconsistent},
        GeneratedCase{"Collection",
                      wkbUnknown,
                      {"POINT (1 2)", "GEOMETRYCOLLECTION (POINT (5 5),LINESTRING (0 0,9 -9))"},
                      Outcome::Inconsistent},
        GeneratedCase{"CircularString",
                      wkbCircularString,
                      {"CIRCULARSTRING (0 0,1 1,2 0)"},
                      Outcome::Inconsistent}),
    [](const auto& info) { return std::string(info.param.name); });

// GDAL writes no feature for an empty geometry: with an index, a header
// that counts none; without, not even a header.
TEST(FlatGeobufFeaturesTest, OnlyEmptyGeometriesGiveNone) {
    for (const bool index : {false, true}) {
        SCOPED_TRACE(index ? "with index" : "without index");
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("empty.fgb"));
        WriteFlatGeobuf(path, wkbPolygon, {"POLYGON EMPTY", "POLYGON EMPTY"}, index);
        // The two layouts part here: a header that counts no features can be vouched for as
        // NoShapes, while a file without a header has nothing to vouch for.
        EXPECT_EQ(FeaturesOutcome(path), index ? Outcome::NoShapes : Outcome::Inconsistent);
        ExpectAgreement(path);
    }
}

// --- Mutations of a file GDAL wrote, found by walking its bytes here.

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) FailFixture("read " + LocalPath(path));
    return file.readAll();
}

// Replaces the whole file, so that a shorter version leaves no tail of the longer one behind it. A
// short write stops the fixture, since a test would otherwise run on bytes it did not mean.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        FailFixture("write " + LocalPath(path));
}

// Copies the bytes because an offset in a QByteArray need not be aligned for a 32-bit load. The
// value is taken in the machine's own byte order, and at + 4 must not pass the end of b.
std::uint32_t U32(const QByteArray& b, qsizetype at) {
    std::uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
// Overwrites in place and never changes the length, so positions from a Layout stay valid after
// it. The non-const data() first detaches a shared QByteArray, which keeps a copy made before the
// change intact.
void SetU32(QByteArray& b, qsizetype at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void SetDouble(QByteArray& b, qsizetype at, double v) { std::memcpy(b.data() + at, &v, 8); }

// Where things are in a file without an index: its features' size prefixes,
// and inside a feature its tables' fields.
struct Layout {
    // Eight magic bytes and the header's 4-byte size come before it.
    qsizetype header = 12;  // the header flatbuffer's start
    // Each entry is the position of a feature's 4-byte size prefix; its flatbuffer starts 4 bytes
    // later.
    std::vector<qsizetype> features;
    // Where the last size prefix says its feature ends. That equals the file's size only when the
    // prefixes chain up exactly, which the mutation test asserts.
    qsizetype end = 0;
};

Layout Walk(const QByteArray& b) {
    Layout layout;
    // A header size of 500 puts the first prefix at 512, and a size of 200 there puts the next at
    // 512 + 4 + 200 = 716. An index would lie at 512 and its boxes would be taken for size
    // prefixes, hence files without one.
    qsizetype at = 12 + U32(b, 8);
    // A prefix is read only if its four bytes are all there.
    while (at + 4 <= b.size()) {
        layout.features.push_back(at);
        at += 4 + U32(b, at);
    }
    layout.end = at;
    return layout;
}

// The position of field `field`'s slot in the table at `table`; 0: absent.
qsizetype FieldSlot(const QByteArray& b, qsizetype table, int field) {
    // A flatbuffers table starts with a signed distance back to its vtable. The cast keeps the
    // sign: a table at 1000 that stores -20 has its vtable at 1020, behind it, which an unsigned
    // reading would miss.
    const qsizetype vtable = table - std::int32_t(U32(b, table));
    std::uint16_t size, offset = 0;
    std::memcpy(&size, b.constData() + vtable, 2);
    // The vtable opens with two 16-bit sizes, so the slots start at byte 4. Field 1 has bytes 6
    // and 7 and needs a vtable of at least 8 bytes; a shorter one does not know the field, and
    // offset stays 0, which means absent.
    if (4 + 2 * field + 2 <= size) std::memcpy(&offset, b.constData() + vtable + 4 + 2 * field, 2);
    return offset == 0 ? 0 : table + offset;
}
// Flatbuffers offsets count forward from the place where they are stored: 24 at position 100 leads
// to 124. The slot must be that of a present field, for FieldSlot's 0 would make this read the
// magic bytes as an offset.
qsizetype Follow(const QByteArray& b, qsizetype slot) { return slot + U32(b, slot); }
// Skips the size prefix; a flatbuffer's first four bytes are the offset to its root table.
qsizetype FeatureTable(const QByteArray& b, qsizetype prefix) { return Follow(b, prefix + 4); }
qsizetype GeometryTable(const QByteArray& b, qsizetype prefix) {
    // The geometry is field 0 of the feature table, the same slot that NullGeometry blanks.
    return Follow(b, FieldSlot(b, FeatureTable(b, prefix), 0));
}
// The length field of a vector field of a table.
qsizetype VectorAt(const QByteArray& b, qsizetype table, int field) {
    // The result holds the number of elements, and the elements follow 4 bytes on. So element i of
    // a vector of 32-bit ring ends lies at the result + 4 + 4 * i.
    return Follow(b, FieldSlot(b, table, field));
}
// Field numbers count within their own table, which is why two are 1: kEnds and kXy belong to the
// geometry table, kProperties to the feature table.
constexpr int kEnds = 0, kXy = 1, kProperties = 1;

// Feature 0 a polygon with a hole, 1 a multipolygon, 2 a line, 3 a point.
const std::vector<std::string> kMixed = {
    "POLYGON ((400000 4500000,400000 4500100,400100 4500100,400000 4500000),(400010 "
    "4500020,400010 4500030,400020 4500030,400010 4500020))",
    "MULTIPOLYGON (((401000 4501000,401000 4501100,401100 4501100,401000 4501000)),((402000 "
    "4502000,402000 4502100,402100 4502000,402000 4502000)))",
    "LINESTRING (399000 4499000,399500 4499700)", "POINT (403000 4503000)"};

// mutate changes the bytes in place, with positions taken before the change. It returns void, as
// gtest's ASSERT macros need, and an ASSERT that fails in it leaves the lambda, not the test that
// called it.
struct MutationCase {
    const char* name;
    std::function<void(QByteArray&, const Layout&)> mutate;
    Outcome features;
};

class FlatGeobufMutationTest : public ::testing::TestWithParam<MutationCase> {};

TEST_P(FlatGeobufMutationTest, GivesGdalsScan) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("case.fgb"));
    // No index, so the features stand in the order of kMixed and l.features[2] is the line in each
    // case below.
    WriteFlatGeobuf(path, wkbUnknown, kMixed, false);
    QByteArray bytes = ReadAll(path);
    const Layout layout = Walk(bytes);
    // Both checks come before the mutation: Walk must have found each feature and ended exactly at
    // the file's end, or the positions given to mutate would mean something else.
    ASSERT_EQ(layout.features.size(), kMixed.size());
    ASSERT_EQ(layout.end, bytes.size());
    GetParam().mutate(bytes, layout);
    WriteAll(path, bytes);
    // The features reader is asked first by itself, then the whole catalog is held against GDAL on
    // the same damaged file. The first check shows that damage is noticed, the second that the
    // user still gets GDAL's answer or message.
    EXPECT_EQ(FeaturesOutcome(path), GetParam().features);
    ExpectAgreement(path);
}

// The position of the first double equal to `value` from `from`.
qsizetype FindDouble(const QByteArray& b, double value, qsizetype from) {
    // Compares bytes, not numbers, and at any offset, so a search for 0 does not find -0. The
    // start position picks which copy of a repeated value is meant: the header's, or that of a
    // certain feature.
    const QByteArray pattern(reinterpret_cast<const char*>(&value), 8);
    const qsizetype at = b.indexOf(pattern, from);
    if (at < 0) FailFixture("no such coordinate");
    return at;
}

// The reader still answers Found where the file's structure holds together: left intact, with a
// false header extent, with an absent geometry, or with a line of no vertices. An infinite
// coordinate gives NotFinite, and the remaining damage must give Inconsistent.
INSTANTIATE_TEST_SUITE_P(
    Bytes, FlatGeobufMutationTest,
    ::testing::Values(
        MutationCase{"Intact", [](QByteArray&, const Layout&) {}, Outcome::Found},
        // The header's extent claims a minimum far below every vertex.
        MutationCase{"HeaderExtentLies",
                     [](QByteArray& b, const Layout& l) {
                         // The search starts at the header, whose extent comes before the line's
                         // own vertex of the same value, so the vertex keeps 399000.
                         SetDouble(b, FindDouble(b, 399000, l.header), 1.0);
                         // Confirms that the changed double lies before the first feature, in the
                         // header and not in a geometry.
                         ASSERT_GT(l.features[0], FindDouble(b, 1.0, l.header));
                     },
                     Outcome::Found},
        MutationCase{"FewerFeaturesThanCounted",
                     [](QByteArray& b, const Layout& l) { b.truncate(l.features[3]); },
                     Outcome::Inconsistent},
        MutationCase{"MoreFeaturesThanCounted",
                     [](QByteArray& b, const Layout& l) {
                         // Appends a whole copy of the line, size prefix included, so the bytes
                         // stay well formed and only the header's count disagrees.
                         b.append(b.mid(l.features[2], l.features[3] - l.features[2]));
                         // Starting at feature 3 passes over the original line and finds the copy.
                         // At -5e6 the copy would move the extent far to the left if it were read.
                         SetDouble(b, FindDouble(b, 399000, l.features[3]), -5e6);
                     },
                     Outcome::Inconsistent},
        MutationCase{"TruncatedInAFeature",
                     [](QByteArray& b, const Layout& l) { b.truncate(l.features[2] + 20); },
                     Outcome::Inconsistent},
        MutationCase{"TruncatedInAPrefix",
                     [](QByteArray& b, const Layout& l) { b.truncate(l.features[3] + 2); },
                     Outcome::Inconsistent},
        MutationCase{"HugeSizePrefix",
                     [](QByteArray& b, const Layout& l) { SetU32(b, l.features[1], 0xfffffff0u); },
                     Outcome::Inconsistent},
        MutationCase{"SizePrefixLongerByEight",
                     [](QByteArray& b, const Layout& l) {
                         // The next prefix is then looked for 8 bytes too late, in the middle of
                         // feature 2's flatbuffer, though the sum may still lie inside the file.
                         SetU32(b, l.features[1], U32(b, l.features[1]) + 8);
                     },
                     Outcome::Inconsistent},
        MutationCase{"NaNCoordinate",
                     [](QByteArray& b, const Layout& l) {
                         // The x of the third vertex in the first part, so the NaN is met after
                         // good values and not at the start.
                         SetDouble(b, FindDouble(b, 401100, l.features[1]), kNaN);
                     },
                     Outcome::Inconsistent},
        MutationCase{"InfiniteCoordinate",
                     [](QByteArray& b, const Layout& l) {
                         // The y of the line's second vertex; the structure around it stays valid.
                         SetDouble(b, FindDouble(b, 4499700, l.features[2]), kInf);
                     },
                     Outcome::NotFinite},
        MutationCase{"NullGeometry",
                     [](QByteArray& b, const Layout& l) {
                         // The vtable's slot for the geometry says it is absent.
                         const qsizetype table = FeatureTable(b, l.features[0]);
                         // The same step as in FieldSlot. Field 0 has bytes 4 and 5 of the vtable,
                         // and zero in both means absent, though the geometry's bytes stay in the
                         // file.
                         const qsizetype vtable = table - std::int32_t(U32(b, table));
                         b[vtable + 4] = 0;
                         b[vtable + 5] = 0;
                     },
                     Outcome::Found},
        MutationCase{"EmptyLine",
                     [](QByteArray& b, const Layout& l) {
                         // The count becomes 0 while the doubles stay in place behind it. The line
                         // held the lowest x and y, so a reader that still took them would give
                         // 399000 and 4499000 where the other features start at 400000 and
                         // 4500000.
                         SetU32(b, VectorAt(b, GeometryTable(b, l.features[2]), kXy), 0);
                     },
                     Outcome::Found},
        MutationCase{"PointWithTwoVertices",
                     [](QByteArray& b, const Layout& l) {
                         // The count is of doubles, two to a vertex: a point has 2, and 4 claims a
                         // second vertex that was never written.
                         SetU32(b, VectorAt(b, GeometryTable(b, l.features[3]), kXy), 4);
                     },
                     Outcome::Inconsistent},
        MutationCase{"XyCountHuge",
                     [](QByteArray& b, const Layout& l) {
                         // At 8 bytes a double this claims about 16 GiB, far more than the feature
                         // holds, so the count has to be checked before it is used for reading.
                         SetU32(b, VectorAt(b, GeometryTable(b, l.features[2]), kXy), 0x7ffffff0u);
                     },
                     Outcome::Inconsistent},
        MutationCase{"RingEndPastTheVertices",
                     [](QByteArray& b, const Layout& l) {
                         const qsizetype ends = VectorAt(b, GeometryTable(b, l.features[0]), kEnds);
                         // Two rings of four vertices each: the ends stored are 4 and 8, counted
                         // in vertices.
                         ASSERT_EQ(U32(b, ends), 2u);
                         // The second end, 8 bytes after the count, goes from 8 to 9 where there
                         // are only 8 vertices.
                         SetU32(b, ends + 8, U32(b, ends + 8) + 1);
                     },
                     Outcome::Inconsistent},
        MutationCase{"RingEndsFalling",
                     [](QByteArray& b, const Layout& l) {
                         const qsizetype ends = VectorAt(b, GeometryTable(b, l.features[0]), kEnds);
                         // The ends become 9 and 8, so the hole would start after it ends, and its
                         // length would come out as -1 or, unsigned, as a huge number.
                         SetU32(b, ends + 4, U32(b, ends + 8) + 1);
                     },
                     Outcome::Inconsistent},
        MutationCase{"GeometryOffsetOutside",
                     [](QByteArray& b, const Layout& l) {
                         const qsizetype slot = FieldSlot(b, FeatureTable(b, l.features[1]), 0);
                         // Sends the geometry's offset 1 GiB forward, far past the end of the
                         // feature and the file.
                         SetU32(b, slot, 0x40000000u);
                     },
                     Outcome::Inconsistent},
        MutationCase{"PropertyOfNoColumn",
                     [](QByteArray& b, const Layout& l) {
                         const qsizetype properties =
                             VectorAt(b, FeatureTable(b, l.features[1]), kProperties);
                         // A property starts with its 16-bit column number, whose low byte this
                         // is. The layer has columns 0 and 1, so 9 names none.
                         b[properties + 4] = 9;
                     },
                     Outcome::Inconsistent},
        MutationCase{"PropertyStringPastTheEnd",
                     [](QByteArray& b, const Layout& l) {
                         const qsizetype properties =
                             VectorAt(b, FeatureTable(b, l.features[1]), kProperties);
                         // After the 4-byte count and the 2-byte column number comes the name's
                         // length: 9 for "feature 1", and now 1000, which runs past the
                         // properties.
                         SetU32(b, properties + 4 + 2, 1000);
                     },
                     Outcome::Inconsistent},
        MutationCase{"BadMagic", [](QByteArray& b, const Layout&) { b[3] = 9; },
                     Outcome::Inconsistent}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Mutations of a layer with Z and M.

// Every z and m value is unique, so that a mutation finds the one it means.
// Feature 0 a polygon with a hole, 1 a multipolygon, 2 a line, 3 a point.
const std::vector<std::string> kMixedZm = {
    "POLYGON ZM ((400000 4500000 11 101,400000 4500100 12 102,400100 4500100 13 103,400000 "
    "4500000 11 101),(400010 4500020 -14 104,400010 4500030 15 105,400020 4500030 16 106,400010 "
    "4500020 -14 104))",
    "MULTIPOLYGON ZM (((401000 4501000 21 201,401000 4501100 22 202,401100 4501100 23 203,401000 "
    "4501000 21 201)),((402000 4502000 24 204,402000 4502100 25 205,402100 4502000 26 206,402000 "
    "4502000 24 204)))",
    "LINESTRING ZM (399000 4499000 31 -301,399500 4499700 32 302)",
    "POINT ZM (403000 4503000 41 401)"};

// Fields of the geometry table, beside kEnds and kXy. Their vectors hold one double per vertex,
// where xy holds two.
constexpr int kZ = 2, kM = 3;
// The header's flags, in the header table after the size prefix.
constexpr int kHasZ = 3, kHasM = 4;
// The header has no second prefix to skip: position 12 already holds the offset to its root table.
qsizetype HeaderTable(const QByteArray& b) { return Follow(b, 12); }

// Marks field `field` of the table at `table` absent in its vtable.
void ClearField(QByteArray& b, qsizetype table, int field) {
    // The vtable must be long enough to have this slot, or the two bytes cleared would belong to
    // whatever follows it. The field's own data stays in the file, unreachable.
    const qsizetype vtable = table - std::int32_t(U32(b, table));
    b[vtable + 4 + 2 * field] = 0;
    b[vtable + 4 + 2 * field + 1] = 0;
}

class FlatGeobufZmMutationTest : public ::testing::TestWithParam<MutationCase> {};

TEST_P(FlatGeobufZmMutationTest, GivesGdalsScan) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("case.fgb"));
    // Z and M are set on the layer's type, so the header's flags are stored and have slots to
    // overwrite, and the geometries carry z and m arrays. No index again, to keep the order of
    // kMixedZm.
    WriteFlatGeobuf(path, wkbSetM(wkbSetZ(wkbUnknown)), kMixedZm, false);
    QByteArray bytes = ReadAll(path);
    const Layout layout = Walk(bytes);
    ASSERT_EQ(layout.features.size(), kMixedZm.size());
    GetParam().mutate(bytes, layout);
    WriteAll(path, bytes);
    EXPECT_EQ(FeaturesOutcome(path), GetParam().features);
    ExpectAgreement(path);
}

// Only the intact file and the flag of 2 must give Found, and the two infinities NotFinite. The
// rest give Inconsistent, even the surplus z that GDAL reads without complaint: the reader
// declines it and the agreement comes through GDAL.
INSTANTIATE_TEST_SUITE_P(
    Bytes, FlatGeobufZmMutationTest,
    ::testing::Values(
        MutationCase{"Intact", [](QByteArray&, const Layout&) {}, Outcome::Found},
        MutationCase{"FewerZThanVertices",
                     [](QByteArray& b, const Layout& l) {
                         // The line has two vertices, so its z count drops from 2 to 1 and the
                         // second vertex has none.
                         SetU32(b, VectorAt(b, GeometryTable(b, l.features[2]), kZ), 1);
                     },
                     Outcome::Inconsistent},
        // GDAL reads as many as there are vertices and ignores the rest.
        MutationCase{"MoreZThanVertices",
                     [](QByteArray& b, const Layout& l) {
                         const qsizetype z = VectorAt(b, GeometryTable(b, l.features[2]), kZ);
                         // The count rises from 2 to 3 without a value being added, so the third
                         // lies outside what GDAL wrote for the array.
                         SetU32(b, z, U32(b, z) + 1);
                     },
                     Outcome::Inconsistent},
        // GDAL drops a ring it cannot read, and its values with it.
        MutationCase{"FewerMThanTheHoleNeeds",
                     [](QByteArray& b, const Layout& l) {
                         const qsizetype m = VectorAt(b, GeometryTable(b, l.features[0]), kM);
                         // The polygon has 8 vertices, 4 to a ring. With 7 m values the outer ring
                         // is still served and the hole lacks its last.
                         SetU32(b, m, U32(b, m) - 1);
                     },
                     Outcome::Inconsistent},
        MutationCase{"NaNZAtTheFirstVertex",
                     [](QByteArray& b, const Layout& l) {
                         // 31 is the z of the line's first vertex. Comparisons with NaN are false,
                         // so a range that starts from a NaN behaves otherwise than one that meets
                         // it later.
                         SetDouble(b, FindDouble(b, 31, l.features[2]), kNaN);
                     },
                     Outcome::Inconsistent},
        MutationCase{"NaNMInAHole",
                     [](QByteArray& b, const Layout& l) {
                         // 105 is the m of the hole's second vertex, the sixth value in the array.
                         SetDouble(b, FindDouble(b, 105, l.features[0]), kNaN);
                     },
                     Outcome::Inconsistent},
        MutationCase{"InfiniteZ",
                     [](QByteArray& b, const Layout& l) {
                         // 25 is a z in the multipolygon's second part, so the check has to reach
                         // beyond the first.
                         SetDouble(b, FindDouble(b, 25, l.features[1]), -kInf);
                     },
                     Outcome::NotFinite},
        MutationCase{"InfiniteM",
                     [](QByteArray& b, const Layout& l) {
                         SetDouble(b, FindDouble(b, 401, l.features[3]), kInf);
                     },
                     Outcome::NotFinite},
        // The header says there is no Z; GDAL then ignores every z array.
        MutationCase{
            "HeaderDeniesZ",
            [](QByteArray& b, const Layout&) { b[FieldSlot(b, HeaderTable(b), kHasZ)] = 0; },
            Outcome::Inconsistent},
        MutationCase{
            "HeaderDeniesM",
            [](QByteArray& b, const Layout&) { b[FieldSlot(b, HeaderTable(b), kHasM)] = 0; },
            Outcome::Inconsistent},
        // Read as a flatbuffers bool: true when not 0.
        MutationCase{
            "HeaderFlagOfTwo",
            [](QByteArray& b, const Layout&) { b[FieldSlot(b, HeaderTable(b), kHasZ)] = 2; },
            Outcome::Found},
        // The header says Z, a geometry has no z array.
        MutationCase{"PointWithoutZ",
                     [](QByteArray& b, const Layout& l) {
                         // x and y of the point stay valid, so only the missing array contradicts
                         // the header.
                         ClearField(b, GeometryTable(b, l.features[3]), kZ);
                     },
                     Outcome::Inconsistent},
        MutationCase{"LineWithoutM",
                     [](QByteArray& b, const Layout& l) {
                         ClearField(b, GeometryTable(b, l.features[2]), kM);
                     },
                     Outcome::Inconsistent}),
    [](const auto& info) { return std::string(info.param.name); });

// The details pane shows the vertices' extent too, not the header's claim.
TEST(FlatGeobufFeaturesTest, DetailsGiveTheVerticesNotTheHeader) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("claim.fgb"));
    WriteFlatGeobuf(path, wkbUnknown, kMixed, true);
    QByteArray bytes = ReadAll(path);
    // Replaces the first copy after the header's start, which is the header's lowest x. The
    // index's boxes and the line's vertex keep 399000.
    SetDouble(bytes, FindDouble(bytes, 399000, 12), 1.0);
    WriteAll(path, bytes);
    const Details details = ReadDetails(path);
    ASSERT_TRUE(details.extent);
    // The lowest corner is the line's first vertex and the highest is the point. Had the header
    // been believed, the first number would be 1.
    EXPECT_EQ(*details.extent, (Extent{399000, 4499000, 403000, 4503000}));
    EXPECT_FALSE(details.extentAsStored);
}

// --- Files of many chunks.

std::vector<std::string> ManyPolygons(int count) {
    std::vector<std::string> wkts;
    for (int i = 0; i < count; ++i)
        wkts.push_back(EllipseWkt(300000 + 7.5 * i, 4000000 - 3.25 * i, 40, 25, 12));
    return wkts;
}

TEST(FlatGeobufFeaturesTest, ManyChunksGiveGdalsScanAndTheFirstFailingFeature) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("many.fgb"));
    WriteFlatGeobuf(path, wkbPolygon, ManyPolygons(20000), true);
    EXPECT_EQ(FeaturesOutcome(path), Outcome::Found);
    ExpectAgreement(path);

    // The index's leaves claim where chunks begin; claims that do not hold
    // leave the split to the size prefixes, with the same answer.
    QByteArray bytes = ReadAll(path);
    // More than 4 MiB, so that the reader has several chunks to split the file into.
    ASSERT_GT(bytes.size(), qsizetype(4) << 20) << "too few chunks to test";
    // The index's nodes, 16 to a parent by default, lie between the header
    // and the features, the leaves last; each node's offset is its last 8 bytes.
    qsizetype nodes = 20000;
    // Each level has one node per 16 of the level below, rounded up: 20000, 1250, 79, 5 and 1,
    // which makes 21335 nodes.
    for (qsizetype level = 20000; level != 1;) nodes += level = (level + 15) / 16;
    // A node takes 40 bytes, four doubles for its box and then the offset, so the index fills
    // 21335 * 40 = 853400 bytes after the header.
    const qsizetype firstFeature = 12 + U32(bytes, 8) + nodes * 40;
    // A copy, because the infinities further down go into the file with its true index.
    QByteArray lying = bytes;
    // The leaves fill the last 800000 bytes before the first feature. The first 5000 stay true and
    // the others point 8 bytes too far, into a feature and not at its size prefix. Adding to the
    // low half of the 64-bit offset is enough in a file this small.
    for (qsizetype leaf = firstFeature - 20000 * 40 + 40 * 5000; leaf < firstFeature; leaf += 40)
        SetU32(lying, leaf + 32, U32(lying, leaf + 32) + 8);
    WriteAll(path, lying);
    EXPECT_EQ(FeaturesOutcome(path), Outcome::Found);
    ExpectAgreement(path);

    // Infinities in two features far apart, on different threads: the
    // earlier one is named, as GDAL's scan names it.
    // The last copy of a value is a vertex's, not an index node's box.
    const auto vertex = [&](double x) {
        const qsizetype at = bytes.lastIndexOf(QByteArray(reinterpret_cast<const char*>(&x), 8));
        if (at < 0) FailFixture("no such coordinate");
        return at;
    };
    // A centre's x plus 40 is the ellipse's rightmost vertex: 442540 here and 315040 for the next.
    const qsizetype late = vertex(300000 + 7.5 * 19000 + 40);
    const qsizetype early = vertex(300000 + 7.5 * 2000 + 40);
    // With an index GDAL stores the features in its own order, so either may come first in the
    // file; only the distance between them counts.
    ASSERT_GT(std::abs(late - early), qsizetype(1) << 20) << "on the same thread";
    SetDouble(bytes, late, kInf);
    SetDouble(bytes, early, -kInf);
    WriteAll(path, bytes);
    const FlatGeobufFeatures features = ReadFlatGeobufFile(path, [](double) { return true; });
    EXPECT_EQ(features.outcome, Outcome::NotFinite);
    // The message for a coordinate that is not finite carries the feature's number, so this also
    // checks that ours names the same feature as GDAL's scan.
    ExpectAgreement(path);
}

// Squares with Z and M over many chunks: the lowest z in a middle chunk,
// and the lowest m a 0 early and a -0 late, of which the first stored stays.
TEST(FlatGeobufFeaturesTest, ManyChunksOfZAndMGiveGdalsRanges) {
    std::vector<std::string> wkts;
    for (int i = 0; i < 20000; ++i) {
        const double x = 300000 + 7.5 * i, y = 4000000 - 3.25 * i;
        // Falls from 6169.5 at the first square to -3 at square 12345 and rises again to 3824 at
        // the last, so the lowest value lies well inside the file and the highest at its start.
        const double z = std::abs(i - 12345) * 0.5 - 3;
        // Apart from the two zeros m is at least 1, so the lowest m is a zero and the only
        // question is its sign.
        const double m = i == 100 ? 0.0 : i == 15000 ? -0.0 : 1.0 + i;
        std::ostringstream wkt;
        // 17 significant digits bring a double back exactly. The default of 6 would print a y such
        // as 3999996.75 as 4e+06.
        wkt.precision(17);
        wkt << "POLYGON ZM ((" << x << ' ' << y << ' ' << z << ' ' << m;
        // The three other corners; the line after the loop repeats the first to close the ring.
        for (const auto& [dx, dy] : {std::pair{0, 5}, {5, 5}, {5, 0}})
            wkt << ',' << x + dx << ' ' << y + dy << ' ' << z << ' ' << m;
        wkt << ',' << x << ' ' << y << ' ' << z << ' ' << m << "))";
        wkts.push_back(wkt.str());
    }
    for (const bool index : {false, true}) {
        SCOPED_TRACE(index ? "with index" : "without index");
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("many.fgb"));
        WriteFlatGeobuf(path, wkbPolygonZM, wkts, index);
        ASSERT_GT(QFileInfo(path).size(), qint64(4) << 20) << "too few chunks to test";
        const FlatGeobufFeatures features = ReadFlatGeobufFile(path, [](double) { return true; });
        ASSERT_EQ(features.outcome, Outcome::Found);
        // The lowest z belongs to square 12345 and the highest to square 0.
        EXPECT_EQ(features.ranges.z, (ValueRange{-3, 12345 * 0.5 - 3}));
        ASSERT_TRUE(features.ranges.m);
        // With the index, GDAL stores the features in its order: the
        // agreement below then tells which zero comes first.
        if (!index) {
            // Without an index the 0 of square 100 is stored before the -0 of square 15000. The
            // sign bit has to be read, since the two compare equal.
            EXPECT_FALSE(std::signbit(features.ranges.m->min)) << "the later -0 replaced the 0";
        }
        ExpectAgreement(path);
    }
}

TEST(FlatGeobufFeaturesTest, CancelledWhenTheCallerSaysSo) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("many.fgb"));
    WriteFlatGeobuf(path, wkbPolygon, ManyPolygons(20000), false);
    // The number of times the callback agrees before it refuses: with 0 the read is stopped at its
    // first question, with 1 at its second.
    for (const int answers : {0, 1}) {
        int asked = 0;
        double last = -1;
        bool rising = true;
        const FlatGeobufFeatures features = ReadFlatGeobufFile(path, [&](double share) {
            // last starts at -1 so that a first share of 0 passes. The variables are plain ones,
            // so the test counts on the callback not being called from two threads at once.
            rising = rising && share >= last && share <= 1.0;
            last = share;
            // With answers at 1, the first call tests 0 < 1 and goes on, the second 1 < 1 and
            // stops; a later call would be refused too.
            return asked++ < answers;
        });
        EXPECT_EQ(features.outcome, Outcome::Cancelled) << answers << " answers";
        EXPECT_TRUE(rising);
    }
}

TEST(FlatGeobufFeaturesTest, ProgressRisesToTheWhole) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("many.fgb"));
    WriteFlatGeobuf(path, wkbPolygon, ManyPolygons(20000), false);
    std::vector<double> shares;
    EXPECT_EQ(ReadFlatGeobufFile(path,
                                 [&](double share) {
                                     shares.push_back(share);
                                     return true;
                                 })
                  .outcome,
              Outcome::Found);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(shares.empty());
    EXPECT_DOUBLE_EQ(shares.back(), 1.0);
    // Equal neighbours pass: progress may stand still but not fall.
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
}

// --- Files that are not what their names say.

TEST(FlatGeobufFeaturesTest, NeverWaitsOnAPipe) {
    QTemporaryDir folder;
    const QString fifo = QDir(folder.path()).filePath(QStringLiteral("pipe.fgb"));
    MakeFifo(fifo);
    // Opening a pipe to read normally blocks until someone opens it to write, and this test opens
    // no writer. The watchdog is set up before the read, since nothing after a read that blocks
    // would run.
    const FifoWatchdog watchdog(fifo, std::chrono::seconds(5));
    EXPECT_EQ(FeaturesOutcome(fifo), Outcome::Inconsistent);
    EXPECT_FALSE(watchdog.fired()) << "the reader waited on the pipe";
}

TEST(FlatGeobufFeaturesTest, NeverOpensAConnection) {
    // A listening socket on which any connection attempt would be pending.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // Closes the socket on each way out, a failed ASSERT among them.
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } close{listener};
    // The port is left at 0, which makes the system pick a free one at bind; getsockname then
    // tells which it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into this queue without an accept, so an attempt leaves the
    // socket readable for the poll below.
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const QString url = QStringLiteral("http://127.0.0.1:%1/data.fgb").arg(ntohs(address.sin_port));
    // A plain URL and the same behind GDAL's prefix for reading over HTTP. ExpectAgreement is left
    // out because GDAL would itself connect to the second.
    for (const QString& path : {url, QStringLiteral("/vsicurl/") + url}) {
        EXPECT_EQ(FeaturesOutcome(path), Outcome::Inconsistent) << path.toStdString();
    }
    pollfd pending{listener, POLLIN, 0};
    // Waits up to 200 ms; 0 means the time ran out with no connection pending.
    EXPECT_EQ(::poll(&pending, 1, 200), 0) << "something connected";
}

TEST(FlatGeobufFeaturesTest, TruncatedBeforeTheFeatures) {
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("cut.fgb"));
    WriteFlatGeobuf(path, wkbUnknown, kMixed, true);
    const QByteArray whole = ReadAll(path);
    // Cuts at nothing, inside the magic bytes, right after the header's size, one byte short of
    // the whole header, and 30 bytes into the index, within its first 40-byte node.
    for (const qsizetype size :
         {qsizetype(0), qsizetype(7), qsizetype(12), qsizetype(12 + U32(whole, 8) - 1),
          qsizetype(12 + U32(whole, 8) + 30)}) {
        // Cuts from the intact copy each time, so one case does not build on another.
        WriteAll(path, whole.left(size));
        EXPECT_EQ(FeaturesOutcome(path), Outcome::Inconsistent) << size << " bytes";
        ExpectAgreement(path);
    }
}

// --- Real data: the North Carolina counties Debian's sf package ships.

TEST(FlatGeobufFeaturesTest, RealCountiesGiveGdalsScan) {
    const QStringList sources = {QStringLiteral("/usr/lib/R/site-library/sf/shape/nc.shp"),
                                 QStringLiteral("/usr/lib/R/site-library/sf/gpkg/nc.gpkg")};
    for (const QString& source : sources) {
        // Skipping leaves the whole test, so a missing first source means that the second is not
        // tried either.
        if (!QFile::exists(source)) GTEST_SKIP() << "r-cran-sf is not installed";
        for (const bool index : {false, true}) {
            SCOPED_TRACE(source.toStdString() + (index ? " with index" : " without index"));
            QTemporaryDir folder;
            const QString path = QDir(folder.path()).filePath(QStringLiteral("nc.fgb"));
            QProcess ogr2ogr;
            // PROMOTE_TO_MULTI turns polygons into multipolygons, so the layer has one geometry
            // type. ogr2ogr takes the target before the source.
            ogr2ogr.start(
                QStringLiteral("ogr2ogr"),
                {QStringLiteral("-f"), QStringLiteral("FlatGeobuf"), QStringLiteral("-nlt"),
                 QStringLiteral("PROMOTE_TO_MULTI"), QStringLiteral("-lco"),
                 index ? QStringLiteral("SPATIAL_INDEX=YES") : QStringLiteral("SPATIAL_INDEX=NO"),
                 path, source});
            // Gives the tool an end of input at once, so it cannot wait for an answer.
            ogr2ogr.closeWriteChannel();
            // Also false when ogr2ogr could not be started, in which case the exit code below
            // would say nothing.
            ASSERT_TRUE(ogr2ogr.waitForFinished(30000)) << "ogr2ogr did not finish";
            ASSERT_EQ(ogr2ogr.exitCode(), 0) << ogr2ogr.readAllStandardError().toStdString();
            EXPECT_EQ(FeaturesOutcome(path), Outcome::Found);
            ExpectAgreement(path);
        }
    }
}

// The counties with their 1974 births as Z, by ogr2ogr, with and without M
// (all 0: GDAL's tools give a 2D source no other).
TEST(FlatGeobufFeaturesTest, RealCountiesWithZGiveGdalsRanges) {
    const QString source = QStringLiteral("/usr/lib/R/site-library/sf/shape/nc.shp");
    if (!QFile::exists(source)) GTEST_SKIP() << "r-cran-sf is not installed";
    for (const char* dimensions : {"XYZ", "XYZM"}) {
        SCOPED_TRACE(dimensions);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("nc.fgb"));
        QProcess ogr2ogr;
        // With -zfield each vertex of a county gets that county's BIR74 as its z. The index is not
        // chosen here, so the file has GDAL's default.
        ogr2ogr.start(QStringLiteral("ogr2ogr"),
                      {QStringLiteral("-f"), QStringLiteral("FlatGeobuf"), QStringLiteral("-nlt"),
                       QStringLiteral("PROMOTE_TO_MULTI"), QStringLiteral("-dim"),
                       QString::fromLatin1(dimensions), QStringLiteral("-zfield"),
                       QStringLiteral("BIR74"), path, source});
        ogr2ogr.closeWriteChannel();
        ASSERT_TRUE(ogr2ogr.waitForFinished(30000)) << "ogr2ogr did not finish";
        ASSERT_EQ(ogr2ogr.exitCode(), 0) << ogr2ogr.readAllStandardError().toStdString();
        const FlatGeobufFeatures features = ReadFlatGeobufFile(path, [](double) { return true; });
        ASSERT_EQ(features.outcome, Outcome::Found);
        // The lowest and highest BIR74 among the counties, written out so that the range is
        // checked against the data as well as against GDAL's scan.
        EXPECT_EQ(features.ranges.z, (ValueRange{248, 21588}));
        ExpectAgreement(path);
    }
}

}  // namespace
}  // namespace tarvik::catalog
