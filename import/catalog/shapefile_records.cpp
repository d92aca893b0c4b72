/*
 * Computes the bounding box of a shapefile's shapes from the boxes and points stored in its
 * records, without building geometries or reading the vertices of lines and polygons. A layer is
 * first matched to its .shp path, the .shp and its .shx and .dbf siblings are mapped into memory,
 * and the bytes are then walked in index order. The index is cross-checked against each record,
 * and any disagreement ends the read as Inconsistent with an empty extent, so no partial box is
 * passed off as a result. The byte-level reader needs no files of its own, only spans that stay
 * mapped while it runs.
 */
#include "import/catalog/shapefile_records.h"

#include <cpl_string.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace tarvik::catalog {
namespace {

using Outcome = ShapefileRecords::Outcome;
using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderSize = 100;
constexpr std::size_t kIndexEntrySize = 8;
constexpr std::size_t kRecordHeaderSize = 8;
constexpr std::int32_t kFileCode = 9994;
constexpr std::size_t kProgressBatch = 65536;

// How a record holds its position: Box has four doubles after the type, Point has just x and y,
// Null has neither. A code outside the listed ones, such as 2, is Unknown, and a file of that type
// is refused.
enum class Layout { Null, Box, Point, Unknown };

Layout LayoutOf(std::int32_t shapeType) {
    switch (shapeType) {
        case 0:
            return Layout::Null;
        case 1:
        case 11:
        case 21:
            return Layout::Point;
        case 3:
        case 5:
        case 8:
        case 13:
        case 15:
        case 18:
        case 23:
        case 25:
        case 28:
        case 31:
            return Layout::Box;
        default:
            return Layout::Unknown;
    }
}

std::uint32_t BigEndian32(Bytes b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
           std::uint32_t(b[at + 2]) << 8 | std::uint32_t(b[at + 3]);
}

// The fields of a shapefile mix byte orders: record offsets, numbers and lengths are big-endian,
// types and coordinates little-endian. None of these readers checks bounds, so the caller must
// have done so.
std::int32_t LittleEndian32(Bytes b, std::size_t at) {
    return std::int32_t(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
                        std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24);
}

std::uint16_t LittleEndian16(Bytes b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

double LittleEndianDouble(Bytes b, std::size_t at) {
    std::uint64_t bits = 0;
    // Runs from the last byte down, so byte 7 ends up most significant whatever the host's byte
    // order.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[at + std::size_t(i)];
    return std::bit_cast<double>(bits);
}

bool HeaderIsValid(Bytes file) {
    return file.size() >= kHeaderSize && BigEndian32(file, 0) == std::uint32_t(kFileCode);
}

// Whether any of the first `records` rows of the .dbf is marked deleted; a
// .dbf too short for them counts as inconsistent.
bool DbfHidesRecords(Bytes dbf, std::size_t records, bool& inconsistent) {
    constexpr std::size_t kDbfHeaderMin = 32;
    // Guards the fixed header reads at 4, 8 and 10. The assignment also returns true, so the
    // caller refuses the file either way.
    if (dbf.size() < kDbfHeaderMin) return inconsistent = true;
    const std::size_t headerLength = LittleEndian16(dbf, 8);
    const std::size_t recordLength = LittleEndian16(dbf, 10);
    const auto count = std::uint32_t(LittleEndian32(dbf, 4));
    if (count != records || recordLength == 0 ||
        headerLength + std::uint64_t(recordLength) * records > dbf.size())
        return inconsistent = true;
    // The first byte of each row is its deletion mark. The size check above keeps the last row's
    // mark inside the file.
    for (std::size_t i = 0; i < records; ++i)
        if (dbf[headerLength + i * recordLength] == '*') return true;
    return false;
}

// The bytes point into the file's mapping, which goes away with the QFile, so the two must live
// and die together.
struct MappedFile {
    QFile file;
    Bytes bytes;
};

// The file next to `shp` with the suffix `suffix` (lower case) or its upper
// case form, mapped; empty when neither can be.
std::unique_ptr<MappedFile> MapSibling(const QFileInfo& shp, const QString& suffix) {
    const QString stem = shp.dir().filePath(shp.completeBaseName());
    for (const QString& candidate : {stem + u'.' + suffix, stem + u'.' + suffix.toUpper()}) {
        auto mapped = std::make_unique<MappedFile>();
        mapped->file.setFileName(candidate);
        if (!mapped->file.open(QIODevice::ReadOnly)) continue;
        const qint64 size = mapped->file.size();
        // Zero bytes cannot be mapped, so an empty file comes back with an empty span rather than
        // null. An empty .shx then fails the header check, and an empty .dbf is treated like an
        // absent one.
        if (size == 0) return mapped;
        if (const uchar* data = mapped->file.map(0, size)) {
            mapped->bytes = Bytes(data, std::size_t(size));
            return mapped;
        }
    }
    return nullptr;
}

// The .shp file GDAL reads `layer` from, or empty when it is not a plain file.
QString ShapefileOfLayer(GDALDataset& dataset, OGRLayer& layer) {
    const CPLStringList files(dataset.GetFileList());
    const QString name = QString::fromUtf8(layer.GetName());
    for (int i = 0; i < files.size(); ++i) {
        const QFileInfo file(QString::fromUtf8(files[i]));
        if (file.suffix().compare(u"shp", Qt::CaseInsensitive) == 0 &&
            file.completeBaseName() == name)
            return file.filePath();
    }
    return {};
}

}  // namespace

ShapefileRecords ReadShapefileRecords(Bytes shp, Bytes shx, Bytes dbf,
                                      const std::function<bool(double)>& share) {
    const ShapefileRecords inconsistent{Outcome::Inconsistent, {}, -1};
    if (!HeaderIsValid(shp) || !HeaderIsValid(shx)) return inconsistent;
    // The header check has ensured at least 100 bytes, so this subtraction cannot wrap. An index
    // of 124 bytes holds (124 - 100) / 8 = 3 records.
    if ((shx.size() - kHeaderSize) % kIndexEntrySize != 0) return inconsistent;
    const std::int32_t fileType = LittleEndian32(shp, 32);
    if (LittleEndian32(shx, 32) != fileType || LayoutOf(fileType) == Layout::Unknown ||
        LayoutOf(fileType) == Layout::Null)
        return inconsistent;
    const std::size_t records = (shx.size() - kHeaderSize) / kIndexEntrySize;
    if (!dbf.empty()) {
        bool dbfInconsistent = false;
        if (DbfHidesRecords(dbf, records, dbfInconsistent) || dbfInconsistent) return inconsistent;
    }

    ShapefileRecords result;
    bool found = false;
    for (std::size_t i = 0; i < records; ++i) {
        // Reports at record 0 and then every 65536 records. With no records the loop is never
        // entered, so the division by zero never happens.
        if (i % kProgressBatch == 0 && !share(double(i) / double(records)))
            return {Outcome::Cancelled, {}, -1};
        const std::size_t entry = kHeaderSize + i * kIndexEntrySize;
        // Offsets and lengths count 16-bit words: a stored 50 means byte 100, right after the
        // header. Widening to 64 bits first keeps the doubling from overflowing.
        const std::uint64_t offset = std::uint64_t(BigEndian32(shx, entry)) * 2;
        const std::uint64_t length = std::uint64_t(BigEndian32(shx, entry + 4)) * 2;
        // Must precede any read of the record: it keeps header and content inside the .shp, with
        // at least the 4 bytes of the type.
        if (offset < kHeaderSize || offset + kRecordHeaderSize + length > shp.size() || length < 4)
            return inconsistent;
        const auto at = std::size_t(offset);
        // Record numbers start at 1, so index entry 0 must lead to record 1, and both files must
        // give the same length.
        if (BigEndian32(shp, at) != i + 1 || BigEndian32(shp, at + 4) * std::uint64_t(2) != length)
            return inconsistent;
        const std::size_t content = at + kRecordHeaderSize;
        const std::int32_t type = LittleEndian32(shp, content);
        const Layout layout = LayoutOf(type);
        // A null shape may stand in a file of any type and adds nothing to the box; a file of only
        // these ends as NoShapes.
        if (layout == Layout::Null) continue;
        if (type != fileType) return inconsistent;

        OGREnvelope part;
        if (layout == Layout::Box) {
            // The type and four doubles take 36 bytes; a point below needs 20.
            if (length < 4 + 4 * sizeof(double)) return inconsistent;
            part.MinX = LittleEndianDouble(shp, content + 4);
            part.MinY = LittleEndianDouble(shp, content + 12);
            part.MaxX = LittleEndianDouble(shp, content + 20);
            part.MaxY = LittleEndianDouble(shp, content + 28);
        } else {
            if (length < 4 + 2 * sizeof(double)) return inconsistent;
            part.MinX = part.MaxX = LittleEndianDouble(shp, content + 4);
            part.MinY = part.MaxY = LittleEndianDouble(shp, content + 12);
        }
        // Comes before the order check because comparisons with NaN are false and would let it
        // through. The index returned counts from 0, unlike the record number.
        if (!std::isfinite(part.MinX) || !std::isfinite(part.MinY) || !std::isfinite(part.MaxX) ||
            !std::isfinite(part.MaxY))
            return {Outcome::NotFinite, {}, std::int64_t(i)};
        if (part.MinX > part.MaxX || part.MinY > part.MaxY) return inconsistent;
        result.extent.Merge(part);
        found = true;
    }
    result.outcome = found ? Outcome::Found : Outcome::NoShapes;
    return result;
}

ShapefileRecords ReadShapefileRecordFiles(const QString& shpPath,
                                          const std::function<bool(double)>& share) {
    const QFileInfo info(shpPath);
    QFile shp(shpPath);
    if (!shp.open(QIODevice::ReadOnly) || shp.size() == 0) return {Outcome::Inconsistent, {}, -1};
    const uchar* shpData = shp.map(0, shp.size());
    const std::unique_ptr<MappedFile> shx = MapSibling(info, QStringLiteral("shx"));
    if (shpData == nullptr || !shx) return {Outcome::Inconsistent, {}, -1};
    // The .dbf is optional: without it the check for deleted rows is skipped, whereas a missing
    // .shx has already ended the read.
    const std::unique_ptr<MappedFile> dbf = MapSibling(info, QStringLiteral("dbf"));
    return ReadShapefileRecords(Bytes(shpData, std::size_t(shp.size())), shx->bytes,
                                dbf ? dbf->bytes : Bytes(), share);
}

ShapefileRecords ReadLayerShapefileRecords(GDALDataset& dataset, OGRLayer& layer,
                                           const std::function<bool(double)>& share) {
    const QString shp = ShapefileOfLayer(dataset, layer);
    if (shp.isEmpty()) return {Outcome::Inconsistent, {}, -1};
    return ReadShapefileRecordFiles(shp, share);
}

}  // namespace tarvik::catalog
