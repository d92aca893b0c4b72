#include "import/filegdb/filegdb_table.h"

#include <QSet>
#include <cmath>

namespace tarvik::catalog::filegdb {
namespace {

// Field types as GDAL 3.6 knows them; a later one it cannot open.
enum FieldType : std::uint8_t {
    kInt16 = 0,
    kInt32 = 1,
    kFloat32 = 2,
    kFloat64 = 3,
    kString = 4,
    kDateTime = 5,
    kObjectId = 6,
    kGeometry = 7,
    kBinary = 8,
    kRaster = 9,
    kGuid = 10,
    kGlobalId = 11,
    kXml = 12,
};

constexpr std::uint8_t kNullableFlag = 1;
constexpr std::uint8_t kRequiredFlag = 2;
constexpr std::uint8_t kEditableFlag = 4;
// The class's Z and M, in the byte before the field count.
constexpr std::uint8_t kTableZ = 0x80;
constexpr std::uint8_t kTableM = 0x40;
constexpr std::uint32_t kMaxFieldDescription = 10 * 1024 * 1024;
constexpr std::uint32_t kTableVersion = 3;
constexpr std::uint32_t kFieldsVersion = 4;  // as GDAL and current writers write
// A row longer than this (a geometry of millions of vertices) is left to
// GDAL rather than copied whole on every thread.
constexpr std::uint32_t kMaxRowBytes = 64u << 20;

// The bytes of a value of a fixed size, or -1 for one whose length precedes it.
int FixedSize(std::uint8_t type) {
    switch (type) {
        case kObjectId:
            return 0;
        case kInt16:
            return 2;
        case kInt32:
        case kFloat32:
            return 4;
        case kFloat64:
        case kDateTime:
            return 8;
        case kGuid:
        case kGlobalId:
            return 16;
        default:
            return -1;
    }
}

// Reads the field descriptions as the driver does, each step checked
// against what is left.
class Cursor {
  public:
    explicit Cursor(Bytes bytes) : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}
    std::size_t left() const { return std::size_t(end_ - at_); }
    bool Take(std::size_t n, const std::uint8_t*& out) {
        if (left() < n) return false;
        out = at_;
        at_ += n;
        return true;
    }
    bool Byte(std::uint8_t& out) {
        const std::uint8_t* p = nullptr;
        if (!Take(1, p)) return false;
        out = *p;
        return true;
    }
    bool Double(double& out) {
        const std::uint8_t* p = nullptr;
        if (!Take(8, p)) return false;
        out = LeDouble(p);
        return true;
    }
    bool Utf16(std::size_t chars, QString& out) {
        const std::uint8_t* p = nullptr;
        if (chars > left() / 2 || !Take(2 * chars, p)) return false;
        out.resize(qsizetype(chars));
        for (std::size_t i = 0; i < chars; ++i) out[qsizetype(i)] = QChar(Le16(p + 2 * i));
        return true;
    }
    bool VarUInt(std::uint32_t& out) {
        const std::optional<std::uint32_t> value = VarUInt32(at_, end_);
        if (!value) return false;
        out = *value;
        return true;
    }

  private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

bool ReadName(Cursor& cursor, QString& name) {
    std::uint8_t chars = 0;
    return cursor.Byte(chars) && cursor.Utf16(chars, name);
}

// An attribute field's description after its type: its flags, and a
// default value GDAL skips.
bool ReadAttribute(Cursor& cursor, std::uint8_t type, std::uint8_t& flags) {
    const std::uint8_t* p = nullptr;
    std::uint32_t defaultLength = 0;
    switch (type) {
        case kString:
            if (cursor.left() < 6 || !cursor.Take(5, p) || std::int32_t(Le32(p)) < 0 ||
                !cursor.VarUInt(defaultLength))
                return false;
            flags = p[4];
            break;
        case kObjectId:
        case kBinary:
        case kGuid:
        case kGlobalId:
        case kXml:
            if (!cursor.Take(2, p)) return false;
            flags = p[1];
            break;
        default:
            if (!cursor.Take(3, p)) return false;
            flags = p[1];
            defaultLength = p[2];
            break;
    }
    return (flags & kEditableFlag) == 0 || cursor.Take(defaultLength, p);
}

// A geometry field's description after its type: its system's text, the
// grid, the boxes the writer saw (not trusted; a Z and an M range follow
// the X and Y box when the table says its class has them) and the spatial
// index's grid sizes.
bool ReadGeometry(Cursor& cursor, bool tableZ, bool tableM, Field& field, Grid& grid) {
    const std::uint8_t* p = nullptr;
    if (!cursor.Take(2, p)) return false;
    field.nullable = (p[1] & kNullableFlag) != 0;
    if (!cursor.Take(2, p)) return false;
    const std::uint16_t wktLength = Le16(p);
    if (cursor.left() < std::size_t(1) + wktLength || !cursor.Take(wktLength, p)) return false;
    std::uint8_t flags = 0;
    cursor.Byte(flags);
    grid.hasM = (flags & 2) != 0;
    grid.hasZ = (flags & 4) != 0;
    const std::size_t axes = std::size_t(grid.hasM) + std::size_t(grid.hasZ);
    if (cursor.left() < 8 * (8 + 3 * axes)) return false;
    double ignored = 0;
    cursor.Double(grid.xOrigin);
    cursor.Double(grid.yOrigin);
    cursor.Double(grid.xyScale);
    if (grid.xyScale == 0) return false;
    if (grid.hasM) {
        cursor.Double(grid.mOrigin);
        cursor.Double(grid.mScale);
    }
    if (grid.hasZ) {
        cursor.Double(grid.zOrigin);
        cursor.Double(grid.zScale);
    }
    for (std::size_t i = 0; i < 1 + axes; ++i) cursor.Double(ignored);  // tolerances
    const std::size_t boxes = 4 + 2 * (std::size_t(tableZ) + std::size_t(tableM));
    std::uint32_t sizes = 0;
    if (!cursor.Take(8 * boxes, p) || cursor.left() < 5 || !cursor.Take(1, p) || !cursor.Take(4, p))
        return false;
    sizes = Le32(p);
    return sizes >= 1 && sizes <= 3 && cursor.Take(8 * std::size_t(sizes), p);
}

bool IsNull(Bytes row, std::size_t bit) { return (row[bit >> 3] & (1u << (bit & 7))) != 0; }

}  // namespace

std::optional<TableLayout> ReadTableLayout(const Source& table) {
    Reader reader(table);
    Bytes header = reader.At(0, 40);
    if (header.empty() || Le32(header.data()) != kTableVersion) return std::nullopt;
    TableLayout layout;
    layout.validRows = std::int32_t(Le32(header.data() + 4));
    layout.rowMaxSize = Le32(header.data() + 8);
    const std::uint64_t descriptionAt = Le64(header.data() + 32);
    if (layout.validRows < 0) return std::nullopt;

    header = reader.At(descriptionAt, 14);
    if (header.empty()) return std::nullopt;
    const std::uint32_t length = Le32(header.data());
    const std::uint8_t zmFlags = header[11];
    const std::uint16_t fieldCount = Le16(header.data() + 12);
    layout.stringsAreUtf8 = (header[9] & 1) != 0;
    if (Le32(header.data() + 4) != kFieldsVersion || length < 10 || length > kMaxFieldDescription)
        return std::nullopt;
    const Bytes found = reader.At(descriptionAt + 14, length - 10);
    if (found.empty() && length > 10) return std::nullopt;
    const std::vector<std::uint8_t> description(found.begin(), found.end());

    Cursor cursor{Bytes(description)};
    bool objectId = false;
    std::size_t nullable = 0;
    for (std::uint16_t i = 0; i < fieldCount; ++i) {
        Field field;
        QString alias;
        if (!ReadName(cursor, field.name) || !ReadName(cursor, alias) || !cursor.Byte(field.type))
            return std::nullopt;
        if (field.type > kXml || field.type == kRaster) return std::nullopt;
        if (field.type == kGeometry) {
            if (layout.geometryField >= 0 ||
                !ReadGeometry(cursor, (zmFlags & kTableZ) != 0, (zmFlags & kTableM) != 0, field,
                              layout.grid))
                return std::nullopt;
            layout.geometryField = int(layout.fields.size());
        } else {
            std::uint8_t flags = 0;
            if (!ReadAttribute(cursor, field.type, flags)) return std::nullopt;
            if (field.type == kObjectId) {
                if (flags != kRequiredFlag || objectId) return std::nullopt;
                objectId = true;
            }
            field.nullable = (flags & kNullableFlag) != 0;
        }
        nullable += field.nullable ? 1 : 0;
        layout.fields.push_back(std::move(field));
    }
    layout.nullableBytes = (nullable + 7) / 8;
    // GDAL is told which fields to skip by name, a C string, and finds a
    // name without regard to case: of two fields of one name it would read
    // the second.
    QSet<QString> names;
    for (const Field& field : layout.fields) {
        const QString folded = field.name.left(field.name.indexOf(QChar(0))).toCaseFolded();
        if (names.contains(folded)) return std::nullopt;
        names.insert(folded);
    }
    return layout;
}

std::optional<RowIndex> ReadRowIndex(const Source& tablx, const TableLayout& layout) {
    Reader reader(tablx);
    Bytes header = reader.At(0, 16);
    if (header.empty() || Le32(header.data()) != kTableVersion) return std::nullopt;
    const std::uint32_t blocks = Le32(header.data() + 4);
    const auto rows = std::int32_t(Le32(header.data() + 8));
    RowIndex index;
    index.entrySize = Le32(header.data() + 12);
    if (index.entrySize < 4 || index.entrySize > 6 || rows < 0 || (blocks == 0 && rows != 0))
        return std::nullopt;
    index.rows = std::uint64_t(rows);
    if (blocks != 0) {
        const Bytes trailer = reader.At(16 + std::uint64_t(index.entrySize) * 1024 * blocks, 16);
        // A bitmap of the blocks present: rows GDAL finds through it.
        if (trailer.empty() || Le32(trailer.data()) != 0 || Le32(trailer.data() + 4) != blocks ||
            Le32(trailer.data() + 8) != blocks)
            return std::nullopt;
    }
    // More rows than the offsets hold, or fewer than the table counts, GDAL
    // reads its own way, with a warning for the latter.
    if (index.rows > std::uint64_t(blocks) * 1024 || std::uint64_t(layout.validRows) > index.rows)
        return std::nullopt;
    return index;
}

Row RowAt(Reader& table, std::uint64_t offset, const TableLayout& layout, Bytes& values) {
    if (offset == 0) return Row::Deleted;
    const Bytes head = table.At(offset, 4);
    if (head.empty()) return Row::Inconsistent;
    const std::uint32_t length = Le32(head.data());
    // A negative length marks a deleted row that its offset still names.
    if (length == 0 || (length & 0x80000000u) != 0 || length < layout.nullableBytes ||
        length > layout.rowMaxSize || length > kMaxRowBytes)
        return Row::Inconsistent;
    values = table.At(offset + 4, length);
    return values.empty() ? Row::Inconsistent : Row::Present;
}

std::optional<Value> FieldValue(Bytes row, const TableLayout& layout, int index) {
    const std::uint8_t* at = row.data() + layout.nullableBytes;
    const std::uint8_t* end = row.data() + row.size();
    std::size_t bit = 0;
    for (int i = 0; i <= index; ++i) {
        const Field& field = layout.fields[std::size_t(i)];
        if (field.nullable && IsNull(row, bit++)) {
            if (i == index) return Value{true, {}};
            continue;
        }
        std::uint32_t length = 0;
        if (const int fixed = FixedSize(field.type); fixed >= 0) {
            length = std::uint32_t(fixed);
        } else {
            const std::optional<std::uint32_t> varying = VarUInt32(at, end);
            if (!varying) return std::nullopt;
            length = *varying;
        }
        if (length > std::size_t(end - at)) return std::nullopt;
        if (i == index) return Value{false, Bytes(at, length)};
        at += length;
    }
    return std::nullopt;
}

}  // namespace tarvik::catalog::filegdb
