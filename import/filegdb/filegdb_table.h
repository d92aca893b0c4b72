#pragma once

// The layout of a .gdbtable (version 3, the one GDAL writes: its header,
// its field descriptions) and of its .gdbtablx (one offset per row, 0 for a
// deleted row), and one row's field values, read as GDAL's OpenFileGDB
// driver reads them. Whatever it would read another way, warn about or
// refuse is no layout here, so that GDAL decides.

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "import/filegdb/filegdb_bytes.h"

namespace tarvik::catalog::filegdb {

struct Field {
    QString name;
    std::uint8_t type = 0;
    bool nullable = false;
};

// The grid a geometry field's integers lie on. A Z or M axis whose origin
// and scale the field does not store has none: GDAL would divide by the
// smallest double.
struct Grid {
    double xOrigin = 0;
    double yOrigin = 0;
    double xyScale = 1;
    bool hasZ = false, hasM = false;
    double zOrigin = 0, zScale = 0;
    double mOrigin = 0, mScale = 0;
};

struct TableLayout {
    std::vector<Field> fields;
    int geometryField = -1;  // -1: the table has none
    Grid grid;
    std::size_t nullableBytes = 0;  // the null flags before each row's values
    bool stringsAreUtf8 = false;
    std::uint32_t rowMaxSize = 0;  // the header's longest row
    std::int64_t validRows = 0;
};

// The table's layout, or nothing: another version, a field kind GDAL 3.6 does not know or a raster,
// two fields of one name, or bytes it would refuse.
std::optional<TableLayout> ReadTableLayout(const Source& table);

// Where the rows are: `rows` offsets of `entrySize` bytes each from byte 16.
struct RowIndex {
    std::uint64_t rows = 0;
    std::uint32_t entrySize = 0;
};

// The .gdbtablx's layout, or nothing when it is not the plain form GDAL
// reads every row of (a block map of sparse rows included) or counts fewer
// rows than the table's header.
std::optional<RowIndex> ReadRowIndex(const Source& tablx, const TableLayout& layout);

// One row's bytes after its length, or nothing when the row is deleted
// (its offset is 0), GDAL would refuse it, or it is too long to copy for a
// reader that leaves such rows to GDAL.
enum class Row { Present, Deleted, Inconsistent };
Row RowAt(Reader& table, std::uint64_t offset, const TableLayout& layout, Bytes& values);

// The value of field `index` in a row's bytes: a geometry's, a string's or
// a binary's bytes, or those of a fixed-size value; std::nullopt when the row
// cannot be read so far; an empty optional span inside for a null.
struct Value {
    bool null = false;
    Bytes bytes;
};
std::optional<Value> FieldValue(Bytes row, const TableLayout& layout, int index);

}  // namespace tarvik::catalog::filegdb
