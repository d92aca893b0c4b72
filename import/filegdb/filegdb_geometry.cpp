#include "import/filegdb/filegdb_geometry.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <optional>

namespace tarvik::catalog::filegdb {
namespace {

// The shape types read here: each kind's plain, Z, Z and M, and M types,
// and the general types whose flags say Z and M. Another flag (curves) or
// kind (multipatches) is GDAL's to read.
constexpr std::uint32_t kZFlag = 0x80000000u;
constexpr std::uint32_t kMFlag = 0x40000000u;

enum class Shape { Null, Point, MultiPoint, Parts };

struct Kind {
    Shape shape;
    bool z;
    bool m;
};

// As GDAL reads the type: a Z type has Z with or without flags, an M type
// has M only when no flag is set, and a flag adds its own.
std::optional<Kind> KindOf(std::uint32_t type) {
    const std::uint32_t flags = type & (kZFlag | kMFlag);
    const bool plain = flags == 0;
    std::optional<Kind> kind;
    switch (type & ~(kZFlag | kMFlag)) {
        case 0:
            kind = Kind{Shape::Null, false, false};
            break;
        case 1:   // point
        case 52:  // general point
            kind = Kind{Shape::Point, false, false};
            break;
        case 9:
            kind = Kind{Shape::Point, true, false};
            break;
        case 11:
            kind = Kind{Shape::Point, true, plain};
            break;
        case 21:
            kind = Kind{Shape::Point, false, plain};
            break;
        case 8:
            kind = Kind{Shape::MultiPoint, false, false};
            break;
        case 20:
            kind = Kind{Shape::MultiPoint, true, false};
            break;
        case 18:
            kind = Kind{Shape::MultiPoint, true, plain};
            break;
        case 28:
            kind = Kind{Shape::MultiPoint, false, plain};
            break;
        case 3:   // polyline
        case 5:   // polygon
        case 50:  // general polyline
        case 51:  // general polygon
            kind = Kind{Shape::Parts, false, false};
            break;
        case 10:
        case 19:
            kind = Kind{Shape::Parts, true, false};
            break;
        case 13:
        case 15:
            kind = Kind{Shape::Parts, true, plain};
            break;
        case 23:
        case 25:
            kind = Kind{Shape::Parts, false, plain};
            break;
        default:
            return std::nullopt;
    }
    if (kind->shape == Shape::Null) return plain ? kind : std::nullopt;
    kind->z = kind->z || (flags & kZFlag) != 0;
    kind->m = kind->m || (flags & kMFlag) != 0;
    return kind;
}

// Adds one signed difference to `value`: 6 bits and a sign in the first
// byte, then 7 bits a byte. GDAL adds in unsigned arithmetic, so a sum
// wraps; a difference longer than 10 bytes GDAL reads another way. With
// `Checked` false the caller has made sure 10 bytes remain, and the bytes
// are read at fixed offsets, each step a few instructions.
template <bool Checked>
[[gnu::always_inline]] inline bool AddDifference(const std::uint8_t*& at, const std::uint8_t* end,
                                                 std::uint64_t& value) {
    if (Checked && at >= end) return false;
    std::uint64_t b = at[0];
    const std::uint64_t negative = (b >> 6) & 1;
    std::uint64_t magnitude = b & 0x3F;
    int length = 1;
    if constexpr (Checked) {
        for (int shift = 6; (b & 0x80) != 0; shift += 7, ++length) {
            if (shift >= 64 || at + length >= end) return false;
            b = at[length];
            magnitude |= (b & 0x7F) << shift;
        }
    } else {
#pragma GCC unroll 10
        for (int k = 1; k < 10; ++k) {
            if ((b & 0x80) == 0) break;
            b = at[k];
            magnitude |= (b & 0x7F) << (6 + 7 * (k - 1));
            length = k + 1;
        }
        if ((b & 0x80) != 0) return false;
    }
    at += length;
    value += (magnitude ^ (0 - negative)) + negative;  // minus the magnitude when negative
    return true;
}

constexpr std::ptrdiff_t kLongestDifference = 10;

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
    const std::uint8_t* p = at;  // in a register, not written back each step
    std::uint64_t x = 0, y = 0;
    std::int64_t minX = INT64_MAX, maxX = INT64_MIN, minY = INT64_MAX, maxY = INT64_MIN;
    for (std::uint32_t i = 0; i < points; ++i) {
        const bool read = end - p >= 2 * kLongestDifference
                              ? AddDifference<false>(p, end, x) && AddDifference<false>(p, end, y)
                              : AddDifference<true>(p, end, x) && AddDifference<true>(p, end, y);
        if (!read) return false;
        const auto sx = std::int64_t(x), sy = std::int64_t(y);
        minX = std::min(minX, sx);
        maxX = std::max(maxX, sx);
        minY = std::min(minY, sy);
        maxY = std::max(maxY, sy);
    }
    at = p;
    bounds.vertexX.Add(minX);
    bounds.vertexX.Add(maxX);
    bounds.vertexY.Add(minY);
    bounds.vertexY.Add(maxY);
    return true;
}

// `count` z or m values as running sums of differences, the sum going on
// from `sum`.
bool MergeValues(const std::uint8_t*& at, const std::uint8_t* end, std::uint32_t count,
                 std::uint64_t& sum, IntegerRange<std::int64_t>& range) {
    if (count == 0) return true;
    const std::uint8_t* p = at;
    std::int64_t least = INT64_MAX, greatest = INT64_MIN;
    for (std::uint32_t i = 0; i < count; ++i) {
        const bool read = end - p >= kLongestDifference ? AddDifference<false>(p, end, sum)
                                                        : AddDifference<true>(p, end, sum);
        if (!read) return false;
        least = std::min(least, std::int64_t(sum));
        greatest = std::max(greatest, std::int64_t(sum));
    }
    at = p;
    range.Add(least);
    range.Add(greatest);
    return true;
}

// A point's z or m, stored plus one: GDAL subtracts the one in unsigned
// arithmetic, so a stored 0 wraps to the greatest integer.
bool MergePointValue(const std::uint8_t*& at, const std::uint8_t* end,
                     IntegerRange<std::uint64_t>& range) {
    const std::optional<std::uint64_t> value = VarUInt64(at, end);
    if (!value) return false;
    range.Add(*value - 1);
    return true;
}

Blob Point(const std::uint8_t* at, const std::uint8_t* end, Kind kind, GridBounds& bounds) {
    const std::optional<std::uint64_t> x = VarUInt64(at, end);
    const std::optional<std::uint64_t> y = x ? VarUInt64(at, end) : std::nullopt;
    // A zero is a NaN to GDAL, which only its scan judges.
    if (!y || *x == 0 || *y == 0) return Blob::Inconsistent;
    if ((kind.z && !MergePointValue(at, end, bounds.pointZ)) ||
        (kind.m && !MergePointValue(at, end, bounds.pointM)))
        return Blob::Inconsistent;
    bounds.pointX.Add(*x - 1);
    bounds.pointY.Add(*y - 1);
    return Blob::Vertices;
}

// The number of points, the box (four integers not trusted), then the
// points, their z values and their m values. GDAL leaves the m values out
// when fewer bytes remain than there are points.
Blob MultiPoint(const std::uint8_t* at, const std::uint8_t* end, Kind kind, GridBounds& bounds) {
    const std::optional<std::uint32_t> points = VarUInt32(at, end);
    if (!points) return Blob::Inconsistent;
    if (*points == 0) return Blob::Empty;
    if (!SkipBox(at, end) || !MergeVertices(at, end, *points, bounds)) return Blob::Inconsistent;
    std::uint64_t z = 0, m = 0;
    if (kind.z && !MergeValues(at, end, *points, z, bounds.vertexZ)) return Blob::Inconsistent;
    if (kind.m &&
        (std::size_t(end - at) < *points || !MergeValues(at, end, *points, m, bounds.vertexM)))
        return Blob::Inconsistent;
    return Blob::Vertices;
}

// The numbers of points and parts, the box, each part's count but the
// last's, then the points, as GDAL's reading of them checks each, then
// every z, then each part's m values: GDAL leaves out those of a part
// and the parts after it when fewer bytes remain than the part has points.
Blob Parts(const std::uint8_t* at, const std::uint8_t* end, Kind kind, GridBounds& bounds) {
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
    const std::uint8_t* const counts = at;
    std::uint64_t counted = 0;
    for (std::uint32_t i = 0; i + 1 < *parts; ++i) {
        const std::optional<std::uint32_t> count = VarUInt32(at, end);
        // A part without points is one GDAL's polygon building may treat
        // its own way.
        if (!count || *count > std::size_t(end - at) || *count == 0) return Blob::Inconsistent;
        counted += *count;
    }
    if (counted >= *points || !MergeVertices(at, end, *points, bounds)) return Blob::Inconsistent;
    std::uint64_t z = 0, m = 0;
    if (kind.z && !MergeValues(at, end, *points, z, bounds.vertexZ)) return Blob::Inconsistent;
    if (!kind.m) return Blob::Vertices;
    const std::uint8_t* nextCount = counts;
    for (std::uint32_t i = 0; i < *parts; ++i) {
        // Read once already, so known to be there.
        const std::uint32_t count =
            i + 1 < *parts ? *VarUInt32(nextCount, end) : std::uint32_t(*points - counted);
        if (std::size_t(end - at) < count || !MergeValues(at, end, count, m, bounds.vertexM))
            return Blob::Inconsistent;
    }
    return Blob::Vertices;
}

}  // namespace

Blob MergeBlob(Bytes blob, GridAxes axes, GridBounds& bounds) {
    const std::uint8_t* at = blob.data();
    const std::uint8_t* end = at + blob.size();
    const std::optional<std::uint32_t> type = VarUInt32(at, end);
    const std::optional<Kind> kind = type ? KindOf(*type) : std::nullopt;
    if (!kind || (kind->z && !axes.z) || (kind->m && !axes.m)) return Blob::Inconsistent;
    switch (kind->shape) {
        case Shape::Null:
            return Blob::Empty;
        case Shape::Point:
            return Point(at, end, *kind, bounds);
        case Shape::MultiPoint:
            return MultiPoint(at, end, *kind, bounds);
        case Shape::Parts:
            return Parts(at, end, *kind, bounds);
    }
    return Blob::Inconsistent;
}

}  // namespace tarvik::catalog::filegdb
