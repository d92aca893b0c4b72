#include "import/filegdb/filegdb_geometry.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace tarvik::catalog::filegdb {
namespace {

// The shape types read here, exactly as stored: a type with any flag bit
// (Z, M, curves) or of another kind is GDAL's to read.
constexpr std::uint32_t kNull = 0;
constexpr std::uint32_t kPoint = 1;
constexpr std::uint32_t kPolyline = 3;
constexpr std::uint32_t kPolygon = 5;
constexpr std::uint32_t kMultiPoint = 8;
constexpr std::uint32_t kGeneralPolyline = 50;
constexpr std::uint32_t kGeneralPolygon = 51;
constexpr std::uint32_t kGeneralPoint = 52;

// Adds one signed difference to `value`: 6 bits and a sign in the first
// byte, then 7 bits a byte. GDAL adds in unsigned arithmetic, so a sum
// wraps; a difference longer than 10 bytes GDAL reads another way. With
// `Checked` false the caller has made sure 10 bytes remain.
template <bool Checked>
inline bool AddDifference(const std::uint8_t*& at, const std::uint8_t* end, std::uint64_t& value) {
    if (Checked && at >= end) return false;
    std::uint64_t b = *at++;
    const std::uint64_t negative = (b >> 6) & 1;
    std::uint64_t magnitude = b & 0x3F;
    for (int shift = 6; (b & 0x80) != 0; shift += 7) {
        if (shift >= 64 || (Checked && at >= end)) return false;
        b = *at++;
        magnitude |= (b & 0x7F) << shift;
    }
    value += (magnitude ^ (0 - negative)) + negative;  // minus the magnitude when negative
    return true;
}

// The box before the vertices, not trusted: four unsigned integers. GDAL
// skips them to read the geometry but decodes them for the feature's
// extent, and reports one longer than 64 bits as an error.
bool SkipBox(const std::uint8_t*& at, const std::uint8_t* end) {
    for (int i = 0; i < 4; ++i)
        if (!VarUInt64(at, end)) return false;
    return true;
}

// `points` vertices as running sums of differences in x and y.
bool MergeVertices(const std::uint8_t*& at, const std::uint8_t* end, std::uint32_t points,
                   GridBounds& bounds) {
    constexpr std::ptrdiff_t kLongestPair = 20;
    std::uint64_t x = 0, y = 0;
    std::int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (std::uint32_t i = 0; i < points; ++i) {
        const bool read = end - at >= kLongestPair
                              ? AddDifference<false>(at, end, x) && AddDifference<false>(at, end, y)
                              : AddDifference<true>(at, end, x) && AddDifference<true>(at, end, y);
        if (!read) return false;
        const auto sx = std::int64_t(x), sy = std::int64_t(y);
        minX = std::min(minX, sx);
        maxX = std::max(maxX, sx);
        minY = std::min(minY, sy);
        maxY = std::max(maxY, sy);
    }
    bounds.vertexX.Add(minX);
    bounds.vertexX.Add(maxX);
    bounds.vertexY.Add(minY);
    bounds.vertexY.Add(maxY);
    return true;
}

Blob Point(const std::uint8_t* at, const std::uint8_t* end, GridBounds& bounds) {
    const std::optional<std::uint64_t> x = VarUInt64(at, end);
    const std::optional<std::uint64_t> y = x ? VarUInt64(at, end) : std::nullopt;
    // A zero is a NaN to GDAL, which only its scan judges.
    if (!y || *x == 0 || *y == 0) return Blob::Inconsistent;
    bounds.pointX.Add(*x - 1);
    bounds.pointY.Add(*y - 1);
    return Blob::Vertices;
}

// The number of points, the box (four integers not trusted), then the points.
Blob MultiPoint(const std::uint8_t* at, const std::uint8_t* end, GridBounds& bounds) {
    const std::optional<std::uint32_t> points = VarUInt32(at, end);
    if (!points) return Blob::Inconsistent;
    if (*points == 0) return Blob::Empty;
    if (!SkipBox(at, end)) return Blob::Inconsistent;
    return MergeVertices(at, end, *points, bounds) ? Blob::Vertices : Blob::Inconsistent;
}

// The numbers of points and parts, the box, each part's count but the
// last's, then the points, as GDAL's reading of them checks each.
Blob Parts(const std::uint8_t* at, const std::uint8_t* end, GridBounds& bounds) {
    const std::optional<std::uint32_t> points = VarUInt32(at, end);
    if (!points) return Blob::Inconsistent;
    if (*points == 0) return Blob::Empty;
    if (*points > std::size_t(end - at)) return Blob::Inconsistent;
    const std::optional<std::uint32_t> parts = VarUInt32(at, end);
    // Points in no part, GDAL's releases read each their own way.
    if (!parts || *parts == 0 || *parts > std::size_t(end - at) ||
        *parts > std::uint32_t(INT_MAX) / sizeof(std::uint32_t) - 1)
        return Blob::Inconsistent;
    if (!SkipBox(at, end)) return Blob::Inconsistent;
    std::uint64_t counted = 0;
    for (std::uint32_t i = 0; i + 1 < *parts; ++i) {
        const std::optional<std::uint32_t> count = VarUInt32(at, end);
        // A part without points is one GDAL's polygon building may treat
        // its own way.
        if (!count || *count > std::size_t(end - at) || *count == 0) return Blob::Inconsistent;
        counted += *count;
    }
    if (counted >= *points) return Blob::Inconsistent;
    return MergeVertices(at, end, *points, bounds) ? Blob::Vertices : Blob::Inconsistent;
}

}  // namespace

Blob MergeBlob(Bytes blob, GridBounds& bounds) {
    const std::uint8_t* at = blob.data();
    const std::uint8_t* end = at + blob.size();
    const std::optional<std::uint32_t> type = VarUInt32(at, end);
    if (!type) return Blob::Inconsistent;
    switch (*type) {
        case kNull:
            return Blob::Empty;
        case kPoint:
        case kGeneralPoint:
            return Point(at, end, bounds);
        case kMultiPoint:
            return MultiPoint(at, end, bounds);
        case kPolyline:
        case kPolygon:
        case kGeneralPolyline:
        case kGeneralPolygon:
            return Parts(at, end, bounds);
        default:
            return Blob::Inconsistent;
    }
}

}  // namespace tarvik::catalog::filegdb
