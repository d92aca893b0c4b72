// The blob parser against GDAL's own reading of the same WKB, in every
// encoding GDAL writes, and on the blobs it must leave to GDAL.

#include "import/geopackage/geometry_blob.h"

#include <cpl_error.h>
#include <gtest/gtest.h>
#include <ogr_geometry.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "import/catalog/value_ranges_scan.h"
#include "tests/geopackage/geopackage_fixtures.h"

namespace tarvik::geopackage {
namespace {

using namespace tarvik::testing;

// Comparing the bits tells -0 from 0, which == on doubles does not.
std::uint64_t Bits(double value) { return std::bit_cast<std::uint64_t>(value); }

// GDAL's reading of the WKB after a blob's header: the envelope and the Z
// and M ranges the catalog's scan takes from it.
struct GdalReading {
    // Each later field counts only if the ones before allow it: a refused geometry leaves all the
    // defaults, and an empty one has neither envelope nor ranges.
    bool parsed = false;
    bool empty = false;
    OGREnvelope envelope;
    ZmRanges ranges;
    bool finite = true;
};

GdalReading ReadWithGdal(const Blob& blob, std::size_t header) {
    OGRGeometry* raw = nullptr;
    GdalReading reading;
    CPLPushErrorHandler(CPLQuietErrorHandler);
    // `header` is where the WKB starts, the header's envelope included, and must not exceed the
    // blob's size, or the unsigned subtraction would wrap round.
    const OGRErr parsed = OGRGeometryFactory::createFromWkb(blob.data() + header, nullptr, &raw,
                                                            blob.size() - header);
    CPLPopErrorHandler();
    if (parsed != OGRERR_NONE) return reading;
    // GDAL hands over a geometry the caller must free; from here every return does so.
    const std::unique_ptr<OGRGeometry> geometry(raw);
    reading.parsed = true;
    reading.empty = geometry->IsEmpty();
    if (reading.empty) return reading;
    geometry->getEnvelope(&reading.envelope);
    catalog::ValueRangesScan values;
    // values.add() stands first because && stops at the first false: the Z and M ranges are then
    // gathered even when the box turns out not to be finite.
    reading.finite = values.add(*geometry) && std::isfinite(reading.envelope.MinX) &&
                     std::isfinite(reading.envelope.MinY) && std::isfinite(reading.envelope.MaxX) &&
                     std::isfinite(reading.envelope.MaxY);
    reading.ranges = values.ranges();
    return reading;
}

void ExpectRange(const AxisBounds& ours, const std::optional<ValueRange>& gdal) {
    // A failed ASSERT leaves only this function, which is enough to keep a missing range from
    // being read below.
    ASSERT_EQ(ours.any, gdal.has_value());
    if (!gdal) return;
    EXPECT_EQ(Bits(ours.min), Bits(gdal->min));
    EXPECT_EQ(Bits(ours.max), Bits(gdal->max));
}

// For geometries with vertices only: x and y are compared without asking whether any value was
// added, while z and m may be absent on both sides.
void ExpectSameBounds(const BlobBounds& ours, const GdalReading& gdal) {
    EXPECT_EQ(Bits(ours.x.min), Bits(gdal.envelope.MinX));
    EXPECT_EQ(Bits(ours.x.max), Bits(gdal.envelope.MaxX));
    EXPECT_EQ(Bits(ours.y.min), Bits(gdal.envelope.MinY));
    EXPECT_EQ(Bits(ours.y.max), Bits(gdal.envelope.MaxY));
    ExpectRange(ours.z, gdal.ranges.z);
    ExpectRange(ours.m, gdal.ranges.m);
}

// The span only points into the blob, which has to outlive it.
std::span<const std::uint8_t> Span(const Blob& blob) { return {blob.data(), blob.size()}; }

struct GeometryCase {
    const char* name;
    const char* wkt;
};

// The cases with signed zeros are there because -0 and 0 compare equal: which sign ends up in a
// bound depends on the order of the comparisons within a line and between parts and rings, and the
// parser has to follow GDAL in that.
const GeometryCase kGeometries[] = {
    {"point", "POINT (3.5 -2.25)"},
    {"point_z", "POINT Z (1 2 -30.5)"},
    {"point_m", "POINT M (1 2 7)"},
    {"point_zm", "POINT ZM (1 2 3 4)"},
    {"linestring", "LINESTRING (0 0, 10 5, -3 7.5)"},
    {"linestring_zm", "LINESTRING ZM (0 0 1 2, 10 5 -1 9, -3 7.5 4 -2)"},
    {"polygon_with_hole", "POLYGON ((0 0, 10 0, 10 10, 0 10, 0 0), (2 2, 3 2, 3 3, 2 2))"},
    {"polygon_z", "POLYGON Z ((0 0 5, 10 0 6, 10 10 -7, 0 0 5))"},
    {"multipoint_with_empty_point", "MULTIPOINT ((1 2), EMPTY, (-4 8))"},
    {"multilinestring_m", "MULTILINESTRING M ((0 0 1, 1 1 2), (5 5 -3, 6 4 0))"},
    {"multipolygon", "MULTIPOLYGON (((0 0, 1 0, 1 1, 0 0)), ((20 20, 21 20, 21 22, 20 20)))"},
    {"multipolygon_zm_with_empty_part",
     "MULTIPOLYGON ZM (((0 0 1 1, 1 0 2 2, 1 1 3 3, 0 0 1 1)), EMPTY)"},
    {"nested_collection",
     "GEOMETRYCOLLECTION (POINT (1 2), GEOMETRYCOLLECTION (LINESTRING (3 4, -5 6), "
     "POLYGON EMPTY), MULTIPOINT ((9 -9)))"},
    {"collection_z", "GEOMETRYCOLLECTION Z (POINT Z (1 2 3), LINESTRING Z (0 0 -8, 1 1 8))"},
    {"signed_zeros_in_a_line", "LINESTRING (-0 0, 0 -0, -0 -0)"},
    {"signed_zeros_in_parts", "MULTIPOINT ((0 0), (-0 -0), (0 0 ), (-0 -0))"},
    {"signed_zeros_in_rings",
     "POLYGON ((0 0, 1 0, 1 1, 0 0), (-0 -0, 1 -0, 1 1, -0 -0), (0 0, 1 0, 1 1, 0 0))"},
};

struct Encoding {
    const char* name;
    OGRwkbByteOrder order;
    OGRwkbVariant variant;
};

// The variants differ in how the type tells of a Z: ISO adds 1000, so a point with Z is 1001,
// while the older form sets the highest bit, 0x80000001. Both must lead to the same bounds in
// either byte order.
const Encoding kEncodings[] = {
    {"iso_little_endian", wkbNDR, wkbVariantIso},
    {"iso_big_endian", wkbXDR, wkbVariantIso},
    {"z_flag_little_endian", wkbNDR, wkbVariantOldOgc},
    {"z_flag_big_endian", wkbXDR, wkbVariantOldOgc},
};

class GeometryBlobAgreementTest
    : public ::testing::TestWithParam<std::tuple<GeometryCase, Encoding>> {};

TEST_P(GeometryBlobAgreementTest, BoundsEqualGdalsToTheBit) {
    const auto& [geometry, encoding] = GetParam();
    // The expected bounds are the same with and without the envelope, so they can only come from
    // the vertices.
    for (const bool withEnvelope : {false, true}) {
        SCOPED_TRACE(withEnvelope ? "with a (lying) envelope" : "without an envelope");
        // The header's envelope claims a box nowhere near the geometry.
        const Blob blob =
            MakeBlob(geometry.wkt, encoding.order, encoding.variant,
                     withEnvelope ? std::optional(std::vector<double>{1e9, 1e9 + 1, -1e9, -1e9 + 1})
                                  : std::nullopt);
        const GdalReading gdal =
            ReadWithGdal(blob, withEnvelope ? kBlobHeaderWithEnvelope : kBlobHeader);
        ASSERT_TRUE(gdal.parsed);
        BlobBounds bounds;
        // The bounds are compared only once vertices were read; otherwise the differences would
        // merely repeat this failure.
        ASSERT_EQ(ReadGeometryBlob(Span(blob), bounds), BlobRead::Vertices);
        ExpectSameBounds(bounds, gdal);
    }
}

INSTANTIATE_TEST_SUITE_P(Geometries, GeometryBlobAgreementTest,
                         ::testing::Combine(::testing::ValuesIn(kGeometries),
                                            ::testing::ValuesIn(kEncodings)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST(GeometryBlobTest, EmptyGeometriesAddNothing) {
    for (const char* wkt :
         {"POINT EMPTY", "POINT ZM EMPTY", "LINESTRING EMPTY", "POLYGON Z EMPTY",
          "MULTIPOINT (EMPTY, EMPTY)", "MULTIPOLYGON EMPTY",
          "GEOMETRYCOLLECTION (POINT EMPTY, LINESTRING EMPTY)", "GEOMETRYCOLLECTION EMPTY"}) {
        SCOPED_TRACE(wkt);
        const Blob blob = MakeBlob(wkt);
        // GDAL must call the blob empty too, so that a case which is not empty after all cannot
        // slip in. GDAL writes an empty point as NaN coordinates, which the parser has to tell
        // from a point with a single NaN; that one is refused in the table below.
        EXPECT_TRUE(ReadWithGdal(blob, kBlobHeader).empty);
        BlobBounds bounds;
        EXPECT_EQ(ReadGeometryBlob(Span(blob), bounds), BlobRead::Nothing);
        EXPECT_FALSE(bounds.x.any);
    }
}

// Puts `value` in place of the first little-endian double `old` in the blob.
Blob Replaced(Blob blob, double old, double value) {
    std::uint64_t oldBits = Bits(old), newBits = Bits(value);
    // The search goes byte by byte because doubles in WKB are not aligned: a byte for the order
    // and four for the type come before them. Comparing memory with the host's own double finds a
    // little-endian one only on a little-endian host.
    for (std::size_t at = kBlobHeader; at + 8 <= blob.size(); ++at) {
        if (std::memcmp(blob.data() + at, &oldBits, 8) == 0) {
            std::memcpy(blob.data() + at, &newBits, 8);
            return blob;
        }
    }
    // A case whose number is not in its geometry fails here, rather than testing a blob that was
    // never changed.
    throw std::runtime_error("no such double in the blob");
}

// The blob comes in by value, here and in the helpers around it, so the shared kLine is the same
// for every case.
Blob WithByte(Blob blob, std::size_t at, std::uint8_t value) {
    blob[at] = value;
    return blob;
}

// Overwrites four bytes in the host's order; it serves for the geometry type as well as for a
// count.
Blob WithCount(Blob blob, std::size_t at, std::uint32_t count) {
    std::memcpy(blob.data() + at, &count, 4);
    return blob;
}

Blob Cut(Blob blob, std::size_t bytes) {
    blob.resize(blob.size() - bytes);
    return blob;
}

// WKB pieces, little-endian, for what GDAL's writer never makes.
void Append32(Blob& blob, std::uint32_t value) {
    // Lowest byte first on any host: 7 becomes 07 00 00 00.
    for (int i = 0; i < 4; ++i) blob.push_back(std::uint8_t(value >> (8 * i)));
}
void AppendDouble(Blob& blob, double value) {
    const std::uint64_t bits = Bits(value);
    for (int i = 0; i < 8; ++i) blob.push_back(std::uint8_t(bits >> (8 * i)));
}
// The smallest GeoPackage header: the magic letters, version 0, flags 1 for a little-endian header
// without an envelope, and four bytes of SRS id.
Blob Header() { return {'G', 'P', 0, 1, 0, 0, 0, 0}; }

// `levels` collections, each holding the next, the innermost a point.
Blob NestedCollections(int levels) {
    Blob blob = Header();
    // Each level adds nine bytes: the byte order, type 7 for a collection and a count of 1. The
    // point (1, 2) closes the chain, so two levels make 8 + 18 + 21 = 47 bytes.
    for (int i = 0; i < levels; ++i) {
        blob.push_back(1);
        Append32(blob, 7);
        Append32(blob, 1);
    }
    blob.push_back(1);
    Append32(blob, 1);
    AppendDouble(blob, 1);
    AppendDouble(blob, 2);
    return blob;
}

// A 2D multipoint holding one point of `type`.
Blob MultiPointOf(std::uint32_t type, int doubles) {
    // The outer type is 4, a multipoint without Z. `type` and `doubles` are written as given, so
    // the part can contradict the whole: type 1001 with three doubles is a point with Z inside it.
    Blob blob = Header();
    blob.push_back(1);
    Append32(blob, 4);
    Append32(blob, 1);
    blob.push_back(1);
    Append32(blob, type);
    for (int i = 0; i < doubles; ++i) AppendDouble(blob, i);
    return blob;
}

// The type follows the byte-order byte, and a line's count follows the four bytes of the type,
// hence 1 and 5 past the header.
constexpr std::size_t kWkbType = kBlobHeader + 1;
constexpr std::size_t kLineCount = kBlobHeader + 5;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The blob is made by a function, so it is built, and may throw, inside the one test that uses it
// and not while the table is set up.
struct RefusedCase {
    const char* name;
    std::function<Blob()> blob;
    BlobRead expected;
};

// Its four coordinates all differ, so Replaced() can pick one by its value.
const Blob kLine = MakeBlob("LINESTRING (1 2, 7 8)");

// In the flags byte bit 0 is the header's byte order and the next three bits are the envelope's
// kind: 4 << 1 | 1 claims eight doubles, 64 bytes, where only the line's 41 bytes of WKB follow. A
// count of 3 asks for 48 bytes of points where 32 are left. In the last case the infinity comes
// before the cut, yet the answer is Inconsistent: NotFinite is only for a blob that is whole.
const RefusedCase kRefused[] = {
    {"empty_blob", [] { return Blob{}; }, BlobRead::Inconsistent},
    {"header_without_wkb", [] { return Header(); }, BlobRead::Inconsistent},
    {"wrong_magic", [] { return WithByte(kLine, 0, 'X'); }, BlobRead::Inconsistent},
    {"unknown_version", [] { return WithByte(kLine, 2, 1); }, BlobRead::Inconsistent},
    {"envelope_kind_5", [] { return WithByte(kLine, 3, 5 << 1 | 1); }, BlobRead::Inconsistent},
    {"envelope_longer_than_blob", [] { return WithByte(kLine, 3, 4 << 1 | 1); },
     BlobRead::Inconsistent},
    {"extended_blob", [] { return WithByte(kLine, 3, 0x21); }, BlobRead::Inconsistent},
    {"truncated_wkb", [] { return Cut(kLine, 1); }, BlobRead::Inconsistent},
    {"count_past_the_end", [] { return WithCount(kLine, kLineCount, 3); }, BlobRead::Inconsistent},
    {"negative_count", [] { return WithCount(kLine, kLineCount, 0xffffffffu); },
     BlobRead::Inconsistent},
    {"byte_order_2", [] { return WithByte(kLine, kBlobHeader, 2); }, BlobRead::Inconsistent},
    {"byte_order_as_text", [] { return WithByte(kLine, kBlobHeader, '1'); },
     BlobRead::Inconsistent},
    {"unknown_type", [] { return WithCount(kLine, kWkbType, 99); }, BlobRead::Inconsistent},
    {"circular_string", [] { return MakeBlob("CIRCULARSTRING (0 0, 1 1, 2 0)"); },
     BlobRead::Inconsistent},
    {"compound_curve", [] { return MakeBlob("COMPOUNDCURVE ((0 0, 1 1), (1 1, 2 0))"); },
     BlobRead::Inconsistent},
    {"curve_polygon", [] { return MakeBlob("CURVEPOLYGON ((0 0, 1 0, 1 1, 0 0))"); },
     BlobRead::Inconsistent},
    {"multi_surface", [] { return MakeBlob("MULTISURFACE (((0 0, 1 0, 1 1, 0 0)))"); },
     BlobRead::Inconsistent},
    {"triangle", [] { return MakeBlob("TRIANGLE ((0 0, 1 0, 1 1, 0 0))"); },
     BlobRead::Inconsistent},
    {"tin", [] { return MakeBlob("TIN (((0 0, 1 0, 1 1, 0 0)))"); }, BlobRead::Inconsistent},
    {"polyhedral_surface", [] { return MakeBlob("POLYHEDRALSURFACE (((0 0, 1 0, 1 1, 0 0)))"); },
     BlobRead::Inconsistent},
    {"collection_holding_a_curve",
     [] { return MakeBlob("GEOMETRYCOLLECTION (POINT (0 0), CIRCULARSTRING (0 0, 1 1, 2 0))"); },
     BlobRead::Inconsistent},
    {"z_point_in_2d_multipoint", [] { return MultiPointOf(1001, 3); }, BlobRead::Inconsistent},
    {"linestring_in_multipoint", [] { return MultiPointOf(2, 0); }, BlobRead::Inconsistent},
    {"collections_too_deep", [] { return NestedCollections(33); }, BlobRead::Inconsistent},
    {"nan_in_a_line", [] { return Replaced(kLine, 7, kNaN); }, BlobRead::Inconsistent},
    {"nan_x_of_a_point", [] { return Replaced(MakeBlob("POINT (5 6)"), 5, kNaN); },
     BlobRead::Inconsistent},
    {"nan_m_of_a_point", [] { return Replaced(MakeBlob("POINT M (5 6 9)"), 9, kNaN); },
     BlobRead::Inconsistent},
    {"infinite_x", [] { return Replaced(kLine, 7, kInfinity); }, BlobRead::NotFinite},
    {"infinite_z", [] { return Replaced(MakeBlob("POINT Z (5 6 9)"), 9, -kInfinity); },
     BlobRead::NotFinite},
    {"infinite_then_truncated", [] { return Cut(Replaced(kLine, 1, kInfinity), 4); },
     BlobRead::Inconsistent},
};

class RefusedBlobTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBlobTest, LeavesTheBoundsAsTheyWere) {
    const Blob blob = GetParam().blob();
    BlobBounds bounds;
    // The bounds start out with values from elsewhere, as if earlier blobs had been read. Some
    // blobs go wrong only after good vertices, such as the NaN behind (1, 2), and those must not
    // have been added by then.
    bounds.x.add(100);
    bounds.y.add(200);
    EXPECT_EQ(ReadGeometryBlob(Span(blob), bounds), GetParam().expected);
    EXPECT_EQ(bounds.x.min, 100);
    EXPECT_EQ(bounds.x.max, 100);
    EXPECT_EQ(bounds.y.min, 200);
    EXPECT_FALSE(bounds.z.any);
    // Only these are held to GDAL: Inconsistent also covers geometries that GDAL itself can read,
    // such as curves.
    if (GetParam().expected == BlobRead::NotFinite) {
        // GDAL reads the geometry, and its bounds are not finite.
        const GdalReading gdal = ReadWithGdal(blob, kBlobHeader);
        EXPECT_TRUE(gdal.parsed);
        EXPECT_FALSE(gdal.finite);
    }
}

INSTANTIATE_TEST_SUITE_P(Blobs, RefusedBlobTest, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// The deepest nesting GDAL reads is read; one more level is GDAL's to refuse.
TEST(GeometryBlobTest, NestsCollectionsAsDeepAsGdal) {
    const Blob deepest = NestedCollections(32);
    ASSERT_TRUE(ReadWithGdal(deepest, kBlobHeader).parsed);
    BlobBounds bounds;
    EXPECT_EQ(ReadGeometryBlob(Span(deepest), bounds), BlobRead::Vertices);
    // The only x is that of the innermost point, so a 1 here shows that the parser went all the
    // way down.
    EXPECT_EQ(bounds.x.min, 1);
    EXPECT_FALSE(ReadWithGdal(NestedCollections(33), kBlobHeader).parsed);
}

// Envelope kinds 2 to 4 are 6, 6 and 8 doubles long, big-endian headers too.
TEST(GeometryBlobTest, SkipsEveryKindOfEnvelope) {
    // The line without its header, to be put behind the headers built below.
    const Blob wkb(kLine.begin() + kBlobHeader, kLine.end());
    for (const auto& [kind, doubles] : {std::pair{2, 6}, {3, 6}, {4, 8}}) {
        // This bit is the order of the header's own numbers. The WKB behind it names its order
        // itself and stays little-endian in both rounds.
        for (const std::uint8_t littleEndian : {0, 1}) {
            Blob blob{'G', 'P', 0, std::uint8_t(kind << 1 | littleEndian), 0, 0, 0, 0};
            // A filler far below the line's values: skipping too few bytes, or reading the
            // envelope as bounds, could not give the minimum of 1 expected below.
            for (int i = 0; i < doubles; ++i) AppendDouble(blob, -1e300);
            blob.insert(blob.end(), wkb.begin(), wkb.end());
            BlobBounds bounds;
            ASSERT_EQ(ReadGeometryBlob(Span(blob), bounds), BlobRead::Vertices) << kind;
            EXPECT_EQ(bounds.x.min, 1);
            EXPECT_EQ(bounds.y.max, 8);
        }
    }
}

}  // namespace
}  // namespace tarvik::geopackage
