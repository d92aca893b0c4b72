/*
 * Works out the extent and the z and m ranges of a file geodatabase table straight from its
 * .gdbtable and .gdbtablx. A layer is first traced to its table file through the geodatabase's
 * catalog table; ReadSources then splits the rows into chunks, each read by ReadRows into its own
 * integer bounds, and ExtentOf converts the merged bounds to coordinates once at the end. The
 * threads share the two Sources and the count of rows done. A row or scale that cannot be read or
 * converted makes the whole result Inconsistent, not a partial extent.
 */
#include "import/filegdb/filegdb_extent.h"

#include <QDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <optional>
#include <vector>

#include "base/file_name_bytes.h"
#include "base/parallel/chunked_read.h"
#include "base/parallel/usable_cpus.h"
#include "import/filegdb/filegdb_bytes.h"
#include "import/filegdb/filegdb_geometry.h"
#include "import/filegdb/filegdb_table.h"

namespace tarvik::catalog {
namespace {

using namespace filegdb;
using Outcome = FileGdbTableExtent::Outcome;

// Rows between two looks at progress and Cancel.
constexpr std::uint64_t kProgressRows = 4096;
// Rows per chunk below which another chunk costs more than it saves, and
// chunks per thread, so that threads that finish early take more.
constexpr std::uint64_t kMinChunkRows = 16384;
constexpr std::uint64_t kChunksPerThread = 4;

// One chunk's result; bounds count only when outcome is Found, and stay in the table's integers so
// that merging loses nothing.
struct Part {
    Outcome outcome = Outcome::NoShapes;
    GridBounds bounds;
};

// The entry is little-endian, so it is folded in from the last byte down: bytes 10 02 00 (hex)
// give 0x210, or 528.
std::uint64_t EntryOffset(Bytes entry) {
    std::uint64_t offset = 0;
    for (std::size_t i = entry.size(); i-- > 0;) offset = offset << 8 | entry[i];
    return offset;
}

// Rows [first, last); `keepGoing` runs every kProgressRows rows.
Part ReadRows(const Source& table, const Source& tablx, const TableLayout& layout,
              const RowIndex& index, std::uint64_t first, std::uint64_t last,
              std::atomic<std::uint64_t>& done, const std::function<bool()>& keepGoing) {
    // Each chunk has its own windows, as a Reader must not be shared between threads. There is one
    // for each file, so looking up an offset does not push out the rows.
    Reader rows(table), offsets(tablx);
    Part part;
    bool found = false;
    std::uint64_t counted = first;
    for (std::uint64_t i = first; i < last; ++i) {
        // The remainder is 0 on the first row too, so Cancel is looked at before any work. Over
        // 10000 rows the looks come at 0, 4096 and 8192, and the final addition after the loop
        // counts the last 1808.
        if ((i - first) % kProgressRows == 0) {
            done += i - counted;
            counted = i;
            if (!keepGoing()) return {Outcome::Cancelled, {}};
        }
        // Entries follow a 16-byte header: with 5-byte entries, row 3 counted from zero starts at
        // byte 31.
        const Bytes entry = offsets.At(16 + i * index.entrySize, index.entrySize);
        if (entry.empty()) return {Outcome::Inconsistent, {}};
        Bytes values;
        const Row row = RowAt(rows, EntryOffset(entry), layout, values);
        if (row == Row::Deleted) continue;
        if (row == Row::Inconsistent) return {Outcome::Inconsistent, {}};
        const std::optional<Value> geometry = FieldValue(values, layout, layout.geometryField);
        if (!geometry) return {Outcome::Inconsistent, {}};
        if (geometry->null) continue;
        switch (MergeBlob(geometry->bytes, {layout.grid.hasZ, layout.grid.hasM}, part.bounds)) {
            case Blob::Vertices:
                found = true;
                break;
            case Blob::Empty:
                break;
            case Blob::Inconsistent:
                return {Outcome::Inconsistent, {}};
        }
    }
    done += last - counted;
    part.outcome = found ? Outcome::Found : Outcome::NoShapes;
    return part;
}

// GDAL's conversion of one integer: integer / scale + origin.
template <typename T>
double Converted(T integer, double scale, double origin) {
    // With scale 1000 and origin -400, the integer 12345 becomes 12.345 - 400 = -387.655.
    return double(integer) / scale + origin;
}

// A scale that is not positive reverses the order, and a negative zero
// origin could give a zero of either sign.
bool Monotonic(double scale, double origin) {
    // Callers convert only the smallest and largest integers, which is right only if order
    // survives: at scale -1, 1 and 5 become -1 and -5 and swap places. The finite tests also
    // refuse NaN.
    return std::isfinite(scale) && scale > 0 && std::isfinite(origin) &&
           !(origin == 0 && std::signbit(origin));
}

// The range of one axis's points and vertices, or nothing when it would
// not be GDAL's: a bound that is not finite is GDAL's to report.
std::optional<FileGdbValueRange> Range(const IntegerRange<std::uint64_t>& points,
                                       const IntegerRange<std::int64_t>& vertices, double scale,
                                       double origin) {
    // Starts inside out so that the first values merged replace both ends; if neither input has
    // any, the infinities remain and the result is nothing.
    FileGdbValueRange range{INFINITY, -INFINITY};
    auto merge = [&](const auto& integers) {
        if (!integers.any) return;
        range.min = std::min(range.min, Converted(integers.min, scale, origin));
        range.max = std::max(range.max, Converted(integers.max, scale, origin));
    };
    merge(points);
    merge(vertices);
    if (!std::isfinite(range.min) || !std::isfinite(range.max)) return std::nullopt;
    return range;
}

// The extent and ranges of the bounds, or nothing when they would not be
// GDAL's.
std::optional<FileGdbTableExtent> ExtentOf(const GridBounds& bounds, const Grid& grid) {
    const double scale = grid.xyScale;
    if (!Monotonic(scale, grid.xOrigin) || !Monotonic(scale, grid.yOrigin)) return std::nullopt;
    FileGdbTableExtent found{Outcome::Found, {}};
    OGREnvelope& envelope = found.extent;
    auto merge = [&](const auto& x, const auto& y) {
        if (!x.any) return;
        OGREnvelope part;
        part.MinX = Converted(x.min, scale, grid.xOrigin);
        part.MaxX = Converted(x.max, scale, grid.xOrigin);
        part.MinY = Converted(y.min, scale, grid.yOrigin);
        part.MaxY = Converted(y.max, scale, grid.yOrigin);
        envelope.Merge(part);
    };
    merge(bounds.pointX, bounds.pointY);
    merge(bounds.vertexX, bounds.vertexY);
    if (!std::isfinite(envelope.MinX) || !std::isfinite(envelope.MinY) ||
        !std::isfinite(envelope.MaxX) || !std::isfinite(envelope.MaxY))
        return std::nullopt;
    // An axis without values leaves its range unset and the extent stands; an axis with values
    // that cannot be converted voids the whole result.
    if (bounds.pointZ.any || bounds.vertexZ.any) {
        if (!Monotonic(grid.zScale, grid.zOrigin)) return std::nullopt;
        found.z = Range(bounds.pointZ, bounds.vertexZ, grid.zScale, grid.zOrigin);
        if (!found.z) return std::nullopt;
    }
    if (bounds.pointM.any || bounds.vertexM.any) {
        if (!Monotonic(grid.mScale, grid.mOrigin)) return std::nullopt;
        found.m = Range(bounds.pointM, bounds.vertexM, grid.mScale, grid.mOrigin);
        if (!found.m) return std::nullopt;
    }
    return found;
}

FileGdbTableExtent ReadSources(const Source& table, const Source& tablx,
                               const std::function<bool(double)>& share) {
    const FileGdbTableExtent inconsistent{Outcome::Inconsistent, {}};
    const std::optional<TableLayout> layout = ReadTableLayout(table);
    if (!layout || layout->geometryField < 0) return inconsistent;
    const std::optional<RowIndex> index = ReadRowIndex(tablx, *layout);
    if (!index) return inconsistent;
    // GDAL reads no row of a table that counts none.
    if (layout->validRows == 0) return index->rows == 0 ? FileGdbTableExtent{} : inconsistent;

    std::atomic<std::uint64_t> done{0};
    ChunkOptions chunking;
    chunking.threads = UsableCpus();
    chunking.progress = [&] { return share(std::min(1.0, double(done) / double(index->rows))); };
    ChunkedRead read(std::move(chunking));
    // 100000 rows on 8 threads give 6 chunks; 10000 would give 0 and are raised to 1; a million
    // would give 61 and are held to 32.
    const auto chunks = std::size_t(std::clamp<std::uint64_t>(
        index->rows / kMinChunkRows, 1, std::uint64_t(read.threads()) * kChunksPerThread));
    // One slot per chunk lets the threads store results without a lock; they are merged only after
    // run() returns.
    std::vector<Part> parts(chunks);
    const ChunkOutcome outcome = read.run(chunks, [&](std::size_t chunk, unsigned) {
        const ChunkRange range = PartOfRange(std::size_t(index->rows), chunks, chunk);
        parts[chunk] = ReadRows(table, tablx, *layout, *index, range.begin, range.end, done,
                                [&] { return read.keepGoing(); });
        if (parts[chunk].outcome == Outcome::Inconsistent) read.stop();
    });
    if (outcome == ChunkOutcome::Failed) std::rethrow_exception(read.failure());
    if (outcome == ChunkOutcome::Cancelled) return {Outcome::Cancelled, {}};
    if (outcome == ChunkOutcome::Stopped) return inconsistent;
    GridBounds bounds;
    bool found = false;
    for (const Part& part : parts) {
        if (part.outcome == Outcome::Inconsistent) return inconsistent;
        if (part.outcome == Outcome::Cancelled) return {Outcome::Cancelled, {}};
        if (part.outcome == Outcome::Found) {
            bounds.Merge(part.bounds);
            found = true;
        }
    }
    // No row had vertices: each was deleted or had a null or empty geometry.
    if (!found) return {};
    const std::optional<FileGdbTableExtent> converted = ExtentOf(bounds, layout->grid);
    return converted ? *converted : inconsistent;
}

// The sizeof less its terminating zero cuts 8 characters, so the name must end in gdbtable:
// a00000009.gdbtable becomes a00000009.gdbtablx.
QString TablxOf(const QString& gdbtable) {
    return gdbtable.left(gdbtable.size() - qsizetype(sizeof("gdbtable") - 1)) +
           QStringLiteral("gdbtablx");
}

// A string field's value as GDAL decodes it.
QString StringValue(Bytes bytes, bool utf8) {
    if (utf8) return QString::fromUtf8(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Otherwise two bytes make one UTF-16 unit, low byte first; an odd last byte is dropped, so 5
    // bytes give 2 units.
    QString text(qsizetype(bytes.size() / 2), QChar());
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        text[qsizetype(i / 2)] = QChar(Le16(bytes.data() + i));
    return text;
}

// The table file of the class named `name` in the geodatabase `folder`:
// row n of the catalog table a00000001 names table a<n in hex>, as GDAL
// finds it. Empty when the catalog cannot say, or names it twice.
QString TableOfClass(const QString& folder, const QString& name) {
    const QDir dir(folder);
    const QString catalog = dir.filePath(QStringLiteral("a00000001.gdbtable"));
    const std::optional<Source> table = Source::OpenFile(catalog);
    const std::optional<Source> tablx = Source::OpenFile(TablxOf(catalog));
    if (!table || !tablx) return {};
    const std::optional<TableLayout> layout = ReadTableLayout(*table);
    if (!layout) return {};
    const auto field =
        std::find_if(layout->fields.begin(), layout->fields.end(),
                     [](const Field& f) { return f.name == QStringLiteral("Name"); });
    const std::optional<RowIndex> index = ReadRowIndex(*tablx, *layout);
    if (field == layout->fields.end() || field->type != 4 || !index) return {};
    Reader rows(*table), offsets(*tablx);
    std::uint64_t match = 0;
    // The scan goes on after a match to catch a second class of that name. Deleted rows are
    // skipped but still counted, since the position gives the table number.
    for (std::uint64_t i = 0; i < index->rows; ++i) {
        const Bytes entry = offsets.At(16 + i * index->entrySize, index->entrySize);
        Bytes values;
        if (entry.empty()) return {};
        const Row row = RowAt(rows, EntryOffset(entry), *layout, values);
        if (row == Row::Deleted) continue;
        if (row == Row::Inconsistent) return {};
        const std::optional<Value> value =
            FieldValue(values, *layout, int(field - layout->fields.begin()));
        if (!value) return {};
        if (value->null || StringValue(value->bytes, layout->stringsAreUtf8) != name) continue;
        if (match != 0) return {};
        // Row numbers start at 1, which leaves 0 to mean no match yet.
        match = i + 1;
    }
    if (match == 0) return {};
    // Eight hex digits, padded with zeros: row 26 names a0000001a.gdbtable.
    return dir.filePath(QStringLiteral("a%1.gdbtable").arg(match, 8, 16, QLatin1Char('0')));
}

}  // namespace

FileGdbTableExtent ReadFileGdbTable(std::span<const std::uint8_t> table,
                                    std::span<const std::uint8_t> tablx,
                                    const std::function<bool(double)>& share) {
    // The temporary Sources only view the caller's bytes, which must stay put until this returns.
    return ReadSources(Source(table), Source(tablx), share);
}

FileGdbTableExtent ReadFileGdbTableFiles(const QString& gdbtable,
                                         const std::function<bool(double)>& share) {
    // TablxOf() cuts a fixed number of characters, so a name with another ending is refused first.
    if (!gdbtable.endsWith(u".gdbtable")) return {Outcome::Inconsistent, {}};
    const std::optional<Source> table = Source::OpenFile(gdbtable);
    const std::optional<Source> tablx = Source::OpenFile(TablxOf(gdbtable));
    if (!table || !tablx) return {Outcome::Inconsistent, {}};
    return ReadSources(*table, *tablx, share);
}

FileGdbTableExtent ReadLayerFileGdbTable(GDALDataset& dataset, OGRLayer& layer,
                                         const std::function<bool(double)>& share) {
    const QString folder = DecodeFileName(dataset.GetDescription());
    // Paths GDAL resolves itself are refused here. Inconsistent thus also covers a table that
    // cannot be located or opened, not just a malformed one.
    if (folder.startsWith(u"/vsi") || !IsFolderByName(folder)) return {Outcome::Inconsistent, {}};
    const QString table = TableOfClass(folder, QString::fromUtf8(layer.GetName()));
    if (table.isEmpty()) return {Outcome::Inconsistent, {}};
    return ReadFileGdbTableFiles(table, share);
}

}  // namespace tarvik::catalog
