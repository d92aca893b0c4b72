#include "import/flatgeobuf/feature_record.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>

#include "import/flatgeobuf/flatbuffer_view.h"

namespace tarvik::flatgeobuf {

namespace {

using catalog::MergeLater;
using catalog::VertexBounds;

// The schema's numbers: fields in declaration order, and the types.
enum FeatureField : unsigned { kGeometry = 0, kProperties = 1, kColumns = 2 };
enum GeometryField : unsigned { kEnds = 0, kXy, kZ, kM, kT, kTm, kType, kParts };
enum GeometryType : std::uint8_t {
    kPoint = 1,
    kLineString = 2,
    kPolygon = 3,
    kMultiPoint = 4,
    kMultiLineString = 5,
    kMultiPolygon = 6,
};
enum ColumnType : std::uint8_t {
    kByte = 0,
    kUByte,
    kBool,
    kShort,
    kUShort,
    kInt,
    kUInt,
    kLong,
    kULong,
    kFloat,
    kDouble,
    kString,
    kJson,
    kDateTime,
    kBinary,
};

// GDAL's limit on one geometry's coordinates.
constexpr std::uint32_t kMaxBufferSize = 0x7fffffff / 2;
constexpr std::uint32_t kMaxXyValues = kMaxBufferSize / 16;
// GDAL's longest date and time text.
constexpr std::uint32_t kMaxDateTimeLength = 32;

std::uint32_t Uint32At(const std::uint8_t* at) {
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 |
           std::uint32_t(at[3]) << 24;
}

// The bounds of one feature as GDAL's envelope builds them: each run of
// vertices (a ring, a line, a part's points) from its first vertex on, a tie
// keeping the earlier vertex; runs, like sub-geometries and features, then
// merged with a tie taking the later one (GDAL's Merge), which decides the
// sign of a zero bound.
struct Vertices {
    VertexBounds bounds;
    bool nan = false;
    ZmBounds zm;
    bool zmNan = false;

    void add(const VectorView& xy, std::uint32_t points) {
        if (points == 0) return;
        const std::span<const std::uint8_t> run(xy.data, std::size_t(points) * 16);
        VertexBounds own;
        catalog::MergeVertices(run, own);
        MergeLater(own, bounds);
        if (bounds.finite) return;
        for (std::size_t at = 0; at < run.size() && !nan; at += 8) {
            std::uint64_t bits;
            std::memcpy(&bits, run.data() + at, 8);
            nan = std::isnan(std::bit_cast<double>(bits));
        }
    }
    // A multipoint's points are each a geometry of their own.
    void addPoints(const VectorView& xy, std::uint32_t points) {
        for (std::uint32_t i = 0; i < points; ++i) {
            const VectorView point{xy.data + 16 * std::size_t(i), 2};
            add(point, 1);
        }
    }
    // A z or m array, one value per vertex, in the order the vertices are
    // stored, which is the order the catalog's ranges take them in.
    void addValues(const VectorView& values, AxisRange& range) {
        for (std::uint32_t i = 0; i < values.count; ++i) {
            std::uint64_t bits;
            std::memcpy(&bits, values.data + 8 * std::size_t(i), 8);
            const double value = std::bit_cast<double>(bits);
            zmNan = zmNan || value != value;
            range.add(value);
        }
    }
    bool zmFinite() const {
        const auto finite = [](const AxisRange& r) {
            return !r.any || (std::isfinite(r.min) && std::isfinite(r.max));
        };
        return finite(zm.z) && finite(zm.m);
    }
};

// Whether a geometry of `points` vertices has a z (or m) array as GDAL
// reads it in full: one value per vertex when the header says the layer
// has them, none otherwise (GDAL would ignore it; its writer never stores
// one).
bool ValuesMatch(const TableView& geometry, unsigned field, const VectorView& values, bool layer,
                 std::uint32_t points) {
    if (!layer) return !geometry.has(field);
    return geometry.has(field) && values.count == points;
}

// The ends of the parts of a polygon or multilinestring: they must not
// fall, and GDAL keeps every vertex only when the last end is the last
// vertex. A polygon with fewer than two ends is one ring of every vertex.
bool EndsCoverAll(const VectorView& ends, std::uint32_t points) {
    if (ends.count == 0) return true;
    std::uint32_t previous = 0;
    for (std::uint32_t i = 0; i < ends.count; ++i) {
        const std::uint32_t end = Uint32At(ends.data + 4 * std::size_t(i));
        if (end < previous) return false;
        previous = end;
    }
    return previous == points;
}

// One geometry table of type `type` (0: its own), a part of a multipolygon
// when `part`. Every vector the Verifier checks is checked; parts are
// allowed only where a multipolygon keeps them.
Record ReadGeometry(const TableView& geometry, const LayerLayout& layout, std::uint8_t type,
                    bool part, Vertices& vertices) {
    const std::optional<VectorView> ends = geometry.vector(kEnds, 4);
    const std::optional<VectorView> xy = geometry.vector(kXy, 8);
    const std::optional<std::uint64_t> ownType = geometry.scalar(kType, 1, 0);
    const std::optional<VectorView> parts = geometry.vector(kParts, 4);
    const std::optional<VectorView> z = geometry.vector(kZ, 8);
    const std::optional<VectorView> m = geometry.vector(kM, 8);
    if (!ends || !xy || !ownType || !parts || !z || !m || !geometry.vector(kT, 8) ||
        !geometry.vector(kTm, 8))
        return Record::Inconsistent;
    if (type == 0) type = std::uint8_t(*ownType);
    const bool hasParts = geometry.has(kParts);
    if (type == kMultiPolygon && !part) {
        // GDAL fails on it without parts, and reads the values of the parts
        // only; the writer stores none beside them.
        if (!hasParts || geometry.has(kZ) || geometry.has(kM)) return Record::Inconsistent;
        Record result = Record::Nothing;
        for (std::uint32_t i = 0; i < parts->count; ++i) {
            const std::optional<TableView> polygon = geometry.element(*parts, i);
            if (!polygon) return Record::Inconsistent;
            const Record record = ReadGeometry(*polygon, layout, kPolygon, true, vertices);
            if (record == Record::Inconsistent) return record;
            if (record == Record::Vertices) result = record;
        }
        return result;
    }
    // GDAL reads the parts only of the collection types, which are left to it.
    if (hasParts || !geometry.has(kXy) || xy->count >= kMaxXyValues) return Record::Inconsistent;
    // GDAL leaves out an odd last value; the writer never stores one.
    if (xy->count % 2 != 0) return Record::Inconsistent;
    const std::uint32_t points = xy->count / 2;
    switch (type) {
        case kPoint:
            if (points != 1) return Record::Inconsistent;
            break;
        case kMultiPoint:
        case kLineString:
            if (geometry.has(kEnds)) return Record::Inconsistent;
            break;
        case kPolygon:
            // Rings GDAL cannot read are dropped, and a polygon of parts
            // whose rings are all empty fails.
            if (!EndsCoverAll(*ends, points) || (ends->count >= 2 && points == 0))
                return Record::Inconsistent;
            break;
        case kMultiLineString:
            // Every part is one of the ends, which GDAL requires.
            if (ends->count == 0 || !EndsCoverAll(*ends, points)) return Record::Inconsistent;
            break;
        default:
            return Record::Inconsistent;  // curves, surfaces, collections
    }
    if (!ValuesMatch(geometry, kZ, *z, layout.hasZ, points) ||
        !ValuesMatch(geometry, kM, *m, layout.hasM, points))
        return Record::Inconsistent;
    if (layout.hasZ) vertices.addValues(*z, vertices.zm.z);
    if (layout.hasM) vertices.addValues(*m, vertices.zm.m);
    if (type == kMultiPoint) {
        vertices.addPoints(*xy, points);
    } else if ((type == kPolygon && ends->count >= 2) || type == kMultiLineString) {
        // Each ring or line is a run of its own.
        std::uint32_t start = 0;
        for (std::uint32_t i = 0; i < ends->count; ++i) {
            const std::uint32_t end = Uint32At(ends->data + 4 * std::size_t(i));
            vertices.add(VectorView{xy->data + 16 * std::size_t(start), 2 * (end - start)},
                         end - start);
            start = end;
        }
    } else {
        vertices.add(*xy, points);
    }
    return points == 0 ? Record::Nothing : Record::Vertices;
}

// GDAL's walk of the properties: each a column index, then a value of the
// column's type. Any value it would refuse makes the feature fail there.
bool PropertiesReadable(const VectorView& properties, const LayerLayout& layout,
                        FeatureScratch& scratch) {
    const std::uint32_t size = properties.count;
    const std::uint8_t* data = properties.data;
    if (size > 0 && size < 3) return false;
    if (size == 0) return true;
    // A column is seen in this feature when its stamp is this feature's.
    std::vector<std::uint32_t>& seen = scratch.seen;
    seen.resize(layout.columnTypes.size());
    if (++scratch.stamp == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        scratch.stamp = 1;
    }
    std::uint32_t offset = 0;
    while (offset + 1 < size) {
        const std::uint32_t column = std::uint32_t(data[offset]) | std::uint32_t(data[offset + 1])
                                                                       << 8;
        offset += 2;
        if (column >= layout.columnTypes.size() || seen[column] == scratch.stamp) return false;
        seen[column] = scratch.stamp;
        std::uint32_t width = 0;
        switch (layout.columnTypes[column]) {
            case kByte:
            case kUByte:
            case kBool:
                width = 1;
                break;
            case kShort:
            case kUShort:
                width = 2;
                break;
            case kInt:
            case kUInt:
            case kFloat:
                width = 4;
                break;
            case kLong:
            case kULong:
            case kDouble:
                width = 8;
                break;
            case kString:
            case kJson:
            case kDateTime:
            case kBinary: {
                if (size - offset < 4) return false;
                const std::uint32_t length = Uint32At(data + offset);
                offset += 4;
                if (length > size - offset) return false;
                if (layout.columnTypes[column] == kDateTime && length > kMaxDateTimeLength)
                    return false;
                if (layout.columnTypes[column] == kBinary && length > 0x7fffffffu) return false;
                width = length;
                break;
            }
            default:
                return false;  // a type GDAL does not know
        }
        if (width > size - offset) return false;
        offset += width;
    }
    return true;
}

}  // namespace

Record ReadFeatureRecord(std::span<const std::uint8_t> feature, const LayerLayout& layout,
                         FeatureScratch& scratch, VertexBounds& bounds, ZmBounds& zm) {
    FlatBuffer buffer(feature);
    const std::optional<TableView> root = buffer.root();
    if (!root) return Record::Inconsistent;
    // A feature's own columns are never written by GDAL; left to it.
    if (root->has(kColumns)) return Record::Inconsistent;
    const std::optional<VectorView> properties = root->vector(kProperties, 1);
    if (!properties) return Record::Inconsistent;
    bool absent = false;
    const std::optional<TableView> geometry = root->table(kGeometry, absent);
    if (!geometry && !absent) return Record::Inconsistent;
    Vertices vertices;
    Record record = Record::Nothing;
    if (geometry) record = ReadGeometry(*geometry, layout, layout.geometryType, false, vertices);
    if (record == Record::Inconsistent || buffer.tables() > kMaxTables ||
        !PropertiesReadable(*properties, layout, scratch))
        return Record::Inconsistent;
    if (record == Record::Nothing) return record;
    if (vertices.nan || vertices.zmNan) return Record::Inconsistent;
    if (!vertices.bounds.finite || !vertices.zmFinite()) return Record::NotFinite;
    MergeLater(vertices.bounds, bounds);
    zm.merge(vertices.zm);
    return Record::Vertices;
}

}  // namespace tarvik::flatgeobuf
