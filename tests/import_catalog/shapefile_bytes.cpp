/*
 * Puts together the bytes of a shapefile's .shp, .shx and .dbf in memory and writes them to disk.
 * The record functions give the content of one record, whose box WithBox can overwrite;
 * MakeShapefile adds record headers, index entries and table rows. SetRecordLength and
 * SetIndexedRecords then patch lengths in the finished bytes, so they come after MakeShapefile and
 * before WriteShapefile. The format mixes byte orders: record numbers, offsets and lengths are
 * big-endian and count 16-bit words, while types, counts and coordinates are little-endian.
 */
#include "tests/import_catalog/shapefile_bytes.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <bit>
#include <limits>

#include "tests/import_catalog/true_extent_fixtures.h"

namespace tarvik::testing {
namespace {

// The .shp and the .shx start with a header of the same size, and Header must produce exactly this
// many bytes: 4 + 20 + 4 + 4 + 4 + 64.
constexpr qsizetype kHeaderSize = 100;

void AppendLittle32(QByteArray& bytes, std::int32_t value) {
    auto bits = std::uint32_t(value);
    for (int i = 0; i < 4; ++i, bits >>= 8) bytes.append(char(bits & 0xff));
}

void AppendBig32(QByteArray& bytes, std::uint32_t value) {
    for (int i = 3; i >= 0; --i) bytes.append(char(value >> (8 * i) & 0xff));
}

// Overwrites four bytes in place, where AppendBig32 adds them at the end; `at` + 4 must not pass
// the end of the array.
void PutBig32(QByteArray& bytes, qsizetype at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (8 * (3 - i)) & 0xff);
}

std::uint32_t Big32(const QByteArray& bytes, qsizetype at) {
    std::uint32_t value = 0;
    // The cast to quint8 matters where char is signed: a byte of 0x80 would otherwise widen to
    // 0xffffff80 and set all the bits above it.
    for (int i = 0; i < 4; ++i) value = value << 8 | quint8(bytes[at + i]);
    return value;
}

void AppendDouble(QByteArray& bytes, double value) {
    // Copying the bits keeps NaN, the infinities and the sign of -0.0 just as the caller gave
    // them.
    auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i, bits >>= 8) bytes.append(char(bits & 0xff));
}

// Type 31, the multipatch, has a Z section too but is not listed, as MultiPatchRecord appends that
// section itself.
bool HasZ(std::int32_t type) { return type == 11 || type == 13 || type == 15 || type == 18; }

// The bounds of the points, NaN left out as a writer would.
Box BoundsOf(const Vertices& points) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    Box box{kInf, kInf, -kInf, -kInf};
    for (const auto& [x, y] : points) {
        // The order of the arguments is what leaves NaN out: std::min returns its first argument
        // unless the second is less, and no comparison with NaN is true. With the two swapped, a
        // NaN would replace the bound.
        box.minX = std::min(box.minX, x);
        box.minY = std::min(box.minY, y);
        box.maxX = std::max(box.maxX, x);
        box.maxY = std::max(box.maxY, y);
    }
    return points.empty() ? Box{0, 0, 0, 0} : box;
}

void AppendBox(QByteArray& bytes, const Box& box) {
    for (const double v : {box.minX, box.minY, box.maxX, box.maxY}) AppendDouble(bytes, v);
}

void AppendPoints(QByteArray& bytes, const Vertices& points) {
    for (const auto& [x, y] : points) {
        AppendDouble(bytes, x);
        AppendDouble(bytes, y);
    }
}

// A Z or M section: a range of 0 to 1, then a value per point.
void AppendSection(QByteArray& bytes, std::size_t points) {
    AppendDouble(bytes, 0);
    AppendDouble(bytes, 1);
    for (std::size_t i = 0; i < points; ++i) AppendDouble(bytes, 0.5);
}

// The format fixes the order, Z before M, and a reader can tell that the optional M section is
// there only from the record's length.
void AppendSections(QByteArray& bytes, std::int32_t type, std::size_t points, bool measures) {
    if (HasZ(type)) AppendSection(bytes, points);
    if (measures) AppendSection(bytes, points);
}

QByteArray Header(std::int32_t type, qsizetype fileSize) {
    QByteArray header;
    AppendBig32(header, 9994);
    for (int i = 0; i < 5; ++i) AppendBig32(header, 0);
    AppendBig32(header, std::uint32_t(fileSize / 2));
    AppendLittle32(header, 1000);
    AppendLittle32(header, type);
    // The file's own box and its Z and M ranges stay zero, so an extent taken from the header
    // would not match the records.
    for (int i = 0; i < 8; ++i) AppendDouble(header, 0);
    return header;
}

}  // namespace

QByteArray NullRecord() {
    QByteArray record;
    AppendLittle32(record, 0);
    return record;
}

// The content is 20 bytes for a plain point, 28 with a measure (type 21) and 36 for type 11, which
// carries both a height and a measure.
QByteArray PointRecord(std::int32_t type, double x, double y) {
    QByteArray record;
    AppendLittle32(record, type);
    AppendDouble(record, x);
    AppendDouble(record, y);
    if (HasZ(type)) AppendDouble(record, 0.5);
    if (type == 11 || type == 21) AppendDouble(record, 0.5);
    return record;
}

QByteArray MultiPointRecord(std::int32_t type, const Vertices& points, bool measures) {
    QByteArray record;
    AppendLittle32(record, type);
    AppendBox(record, BoundsOf(points));
    AppendLittle32(record, std::int32_t(points.size()));
    AppendPoints(record, points);
    AppendSections(record, type, points.size(), measures);
    return record;
}

// `parts` holds the index of each part's first point. Nothing is checked against `points`, so a
// test can store starts that contradict them. Without Z and M the content takes 44 + 4 * parts +
// 16 * points bytes: 128 for one part of five points.
QByteArray PartsRecord(std::int32_t type, const std::vector<std::int32_t>& parts,
                       const Vertices& points, bool measures) {
    QByteArray record;
    AppendLittle32(record, type);
    AppendBox(record, BoundsOf(points));
    AppendLittle32(record, std::int32_t(parts.size()));
    AppendLittle32(record, std::int32_t(points.size()));
    for (const std::int32_t start : parts) AppendLittle32(record, start);
    AppendPoints(record, points);
    AppendSections(record, type, points.size(), measures);
    return record;
}

QByteArray MultiPatchRecord(const std::vector<std::int32_t>& parts,
                            const std::vector<std::int32_t>& partTypes, const Vertices& points) {
    constexpr std::int32_t kMultiPatch = 31;
    QByteArray record;
    AppendLittle32(record, kMultiPatch);
    AppendBox(record, BoundsOf(points));
    AppendLittle32(record, std::int32_t(parts.size()));
    AppendLittle32(record, std::int32_t(points.size()));
    for (const std::int32_t start : parts) AppendLittle32(record, start);
    for (const std::int32_t type : partTypes) AppendLittle32(record, type);
    AppendPoints(record, points);
    AppendSection(record, points.size());
    return record;
}

// The box fills bytes 4 to 35, right after the type. Null and point records have no box there, so
// they must not be passed. The record is taken by value, and the caller's copy keeps its own box.
QByteArray WithBox(QByteArray record, Box box) {
    for (int i = 0; const double v : {box.minX, box.minY, box.maxX, box.maxY})
        PutLittleEndianDouble(record, 4 + 8 * i++, v);
    return record;
}

ShapefileBytes MakeShapefile(std::int32_t type, const std::vector<QByteArray>& records,
                             const std::set<int>& deleted) {
    QByteArray body, index;
    qsizetype offset = kHeaderSize;
    for (std::size_t i = 0; i < records.size(); ++i) {
        // For a first record of 128 bytes the index entry holds offset 50, which is byte 100, and
        // length 64. The second record then starts at 100 + 8 + 128 = 236, stored as 118. Record
        // numbers in the .shp start at 1, while `deleted` counts from 0.
        const auto words = std::uint32_t(records[i].size() / 2);
        AppendBig32(body, std::uint32_t(i + 1));
        AppendBig32(body, words);
        body.append(records[i]);
        AppendBig32(index, std::uint32_t(offset / 2));
        AppendBig32(index, words);
        offset += 8 + records[i].size();
    }
    ShapefileBytes files;
    files.shp = Header(type, kHeaderSize + body.size()) + body;
    files.shx = Header(type, kHeaderSize + index.size()) + index;

    // dBase III: one numeric field "id" of 9 digits.
    constexpr int kWidth = 9;
    // The table's header, one field descriptor and the byte that ends the descriptors.
    constexpr qsizetype kDbfHeader = 32 + 32 + 1;
    QByteArray& dbf = files.dbf;
    dbf.append(char(3));
    dbf.append("\x7e\x01\x01", 3);
    AppendLittle32(dbf, std::int32_t(records.size()));
    dbf.append(char(kDbfHeader & 0xff)).append(char(kDbfHeader >> 8));
    // A row is one byte for the deletion mark and then the field, so ten bytes in all.
    dbf.append(char(1 + kWidth)).append(char(0));
    dbf.append(QByteArray(20, '\0'));
    QByteArray field("id");
    field.resize(11, '\0');
    dbf.append(field).append('N').append(QByteArray(4, '\0'));
    dbf.append(char(kWidth)).append(char(0)).append(QByteArray(14, '\0'));
    dbf.append(char(0x0d));
    for (std::size_t i = 0; i < records.size(); ++i)
        dbf.append(deleted.contains(int(i)) ? '*' : ' ')
            .append(QByteArray::number(qulonglong(i)).rightJustified(kWidth, ' '));
    dbf.append(char(0x1a));
    return files;
}

// `index` counts from 0. Only the two stored lengths change: the bytes of the record, the offsets
// and the file lengths stay, so the record then contradicts its own counts.
void SetRecordLength(ShapefileBytes& files, int index, std::int32_t bytes) {
    const qsizetype entry = kHeaderSize + 8 * qsizetype(index);
    const qsizetype offset = 2 * qsizetype(Big32(files.shx, entry));
    PutBig32(files.shx, entry + 4, std::uint32_t(bytes / 2));
    PutBig32(files.shp, offset + 4, std::uint32_t(bytes / 2));
}

void SetIndexedRecords(ShapefileBytes& files, int records) {
    // Byte 24 of the header holds the file length in words. For one record that is (100 + 8) / 2 =
    // 54, whatever number of entries really follows.
    PutBig32(files.shx, 24, std::uint32_t((kHeaderSize + 8 * records) / 2));
}

void WriteShapefile(const QString& shpPath, const ShapefileBytes& files) {
    const QFileInfo info(shpPath);
    // completeBaseName drops only the last suffix, so "a.b.shp" gets "a.b.shx" and "a.b.dbf"
    // beside it.
    const QString stem = info.dir().filePath(info.completeBaseName());
    WriteBytes(shpPath, files.shp);
    WriteBytes(stem + QStringLiteral(".shx"), files.shx);
    WriteBytes(stem + QStringLiteral(".dbf"), files.dbf);
}

}  // namespace tarvik::testing
