#include "import/catalog/shapefile_records.h"

#include <cpl_string.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "import/catalog/file_name_bytes.h"

namespace tarvik::catalog {
namespace {

using Outcome = ShapefileRecords::Outcome;
using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderSize = 100;
constexpr std::size_t kIndexEntrySize = 8;
constexpr std::size_t kRecordHeaderSize = 8;
constexpr std::int32_t kFileCode = 9994;
constexpr std::size_t kProgressBatch = 65536;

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

std::int32_t LittleEndian32(Bytes b, std::size_t at) {
    return std::int32_t(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
                        std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24);
}

std::uint16_t LittleEndian16(Bytes b, std::size_t at) {
    return std::uint16_t(b[at] | b[at + 1] << 8);
}

double LittleEndianDouble(Bytes b, std::size_t at) {
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[at + std::size_t(i)];
    return std::bit_cast<double>(bits);
}

// Where one of the three files comes from: bytes in memory, or a path read
// in blocks. A mapping would cost a page fault for every few records and
// its unmapping as much again; reading whole blocks costs neither.
struct Source {
    Bytes bytes;
    QString path;  // empty: `bytes` holds the file
    std::uint64_t size = 0;
};

Source FromMemory(Bytes bytes) { return {bytes, {}, bytes.size()}; }

constexpr std::size_t kBlockSize = std::size_t(256) << 10;

// The bytes of one Source, one block at a time; each part of a parallel
// read has its own.
class Reader {
  public:
    explicit Reader(const Source& source) : source_(source) {}

    std::uint64_t size() const { return source_.size; }

    // The `length` bytes at `offset`, or empty when they lie past the end or
    // cannot be read.
    Bytes At(std::uint64_t offset, std::size_t length) {
        if (offset > source_.size || length > source_.size - offset) return {};
        if (source_.path.isEmpty()) return source_.bytes.subspan(std::size_t(offset), length);
        if (offset < start_ || offset + length > start_ + filled_) {
            if (!Fill(offset, length)) return {};
        }
        return Bytes(buffer_.data() + (offset - start_), length);
    }

  private:
    bool Fill(std::uint64_t offset, std::size_t length) {
        filled_ = 0;
        if (!file_.isOpen()) {
            if (!OpenFileByName(file_, source_.path, QIODevice::ReadOnly | QIODevice::Unbuffered))
                return false;
        }
        const auto want = std::size_t(
            std::min<std::uint64_t>(std::max(kBlockSize, length), source_.size - offset));
        if (buffer_.size() < want) buffer_.resize(want);
        if (!file_.seek(qint64(offset))) return false;
        const qint64 got = file_.read(reinterpret_cast<char*>(buffer_.data()), qint64(want));
        if (got < qint64(length)) return false;
        start_ = offset;
        filled_ = std::size_t(got);
        return true;
    }

    const Source& source_;
    QFile file_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

struct Sources {
    Source shp, shx;
    std::optional<Source> dbf;
};

// What the headers say about every record.
struct Layouts {
    std::int32_t fileType = 0;
    std::size_t records = 0;
    std::size_t dbfHeader = 0;
    std::size_t dbfRecord = 0;
};

bool HeaderIsValid(Reader& file) {
    const Bytes header = file.At(0, kHeaderSize);
    return !header.empty() && BigEndian32(header, 0) == std::uint32_t(kFileCode);
}

// The layouts, or nothing when the headers disagree with the format or with
// each other, a .dbf too short for the records included.
std::optional<Layouts> ReadLayouts(const Sources& sources) {
    Reader shp(sources.shp);
    Reader shx(sources.shx);
    if (!HeaderIsValid(shp) || !HeaderIsValid(shx)) return std::nullopt;
    if ((shx.size() - kHeaderSize) % kIndexEntrySize != 0) return std::nullopt;
    Layouts layouts;
    layouts.fileType = LittleEndian32(shp.At(32, 4), 0);
    if (LittleEndian32(shx.At(32, 4), 0) != layouts.fileType ||
        LayoutOf(layouts.fileType) == Layout::Unknown || LayoutOf(layouts.fileType) == Layout::Null)
        return std::nullopt;
    layouts.records = std::size_t((shx.size() - kHeaderSize) / kIndexEntrySize);
    if (!sources.dbf) return layouts;

    constexpr std::size_t kDbfHeaderMin = 32;
    Reader dbf(*sources.dbf);
    const Bytes header = dbf.At(0, kDbfHeaderMin);
    if (header.empty()) return std::nullopt;
    layouts.dbfHeader = LittleEndian16(header, 8);
    layouts.dbfRecord = LittleEndian16(header, 10);
    const auto count = std::uint32_t(LittleEndian32(header, 4));
    if (count != layouts.records || layouts.dbfRecord == 0 ||
        layouts.dbfHeader + std::uint64_t(layouts.dbfRecord) * layouts.records > dbf.size())
        return std::nullopt;
    return layouts;
}

// The records of one part of the files, with the same outcomes as the whole.
struct Part {
    Outcome outcome = Outcome::NoShapes;
    OGREnvelope extent;
    std::int64_t feature = -1;
};

// Shared by the parts of a parallel read: records read so far, and whether
// to give up.
struct Shared {
    std::atomic<std::size_t> done{0};
    std::atomic<bool> cancelled{false};
};

// Whether a row in [first, last) is marked deleted in the .dbf, or cannot be
// read.
bool DbfHidesAny(const Sources& sources, const Layouts& layouts, std::size_t first,
                 std::size_t last) {
    if (!sources.dbf) return false;
    Reader dbf(*sources.dbf);
    for (std::size_t i = first; i < last; ++i) {
        const Bytes flag = dbf.At(layouts.dbfHeader + std::uint64_t(i) * layouts.dbfRecord, 1);
        if (flag.empty() || flag[0] == '*') return true;
    }
    return false;
}

// Reads records [first, last). `batch` runs every kProgressBatch records
// and returns false to stop.
Part ReadPart(const Sources& sources, const Layouts& layouts, std::size_t first, std::size_t last,
              Shared& shared, const std::function<bool()>& batch) {
    const Part inconsistent{Outcome::Inconsistent, {}, -1};
    Reader shp(sources.shp);
    Reader shx(sources.shx);
    std::optional<Reader> dbf;
    if (sources.dbf) dbf.emplace(*sources.dbf);
    Part result;
    bool found = false;
    std::size_t counted = first;
    for (std::size_t i = first; i < last; ++i) {
        if ((i - first) % kProgressBatch == 0) {
            shared.done += i - counted;
            counted = i;
            if (shared.cancelled || !batch()) return {Outcome::Cancelled, {}, -1};
        }
        if (dbf) {
            const Bytes flag = dbf->At(layouts.dbfHeader + std::uint64_t(i) * layouts.dbfRecord, 1);
            if (flag.empty() || flag[0] == '*') return inconsistent;
        }
        const Bytes entry =
            shx.At(kHeaderSize + std::uint64_t(i) * kIndexEntrySize, kIndexEntrySize);
        if (entry.empty()) return inconsistent;
        const std::uint64_t offset = std::uint64_t(BigEndian32(entry, 0)) * 2;
        const std::uint64_t length = std::uint64_t(BigEndian32(entry, 4)) * 2;
        if (offset < kHeaderSize || offset + kRecordHeaderSize + length > shp.size() || length < 4)
            return inconsistent;
        // Only the record header, the shape type and the box are needed.
        const Bytes record =
            shp.At(offset, kRecordHeaderSize + std::min<std::size_t>(std::size_t(length), 36));
        if (record.empty()) return inconsistent;
        if (BigEndian32(record, 0) != i + 1 || BigEndian32(record, 4) * std::uint64_t(2) != length)
            return inconsistent;
        const std::size_t content = kRecordHeaderSize;
        const std::int32_t type = LittleEndian32(record, content);
        const Layout layout = LayoutOf(type);
        if (layout == Layout::Null) continue;
        if (type != layouts.fileType) return inconsistent;

        OGREnvelope box;
        if (layout == Layout::Box) {
            if (length < 4 + 4 * sizeof(double)) return inconsistent;
            box.MinX = LittleEndianDouble(record, content + 4);
            box.MinY = LittleEndianDouble(record, content + 12);
            box.MaxX = LittleEndianDouble(record, content + 20);
            box.MaxY = LittleEndianDouble(record, content + 28);
        } else {
            if (length < 4 + 2 * sizeof(double)) return inconsistent;
            box.MinX = box.MaxX = LittleEndianDouble(record, content + 4);
            box.MinY = box.MaxY = LittleEndianDouble(record, content + 12);
        }
        if (!std::isfinite(box.MinX) || !std::isfinite(box.MinY) || !std::isfinite(box.MaxX) ||
            !std::isfinite(box.MaxY))
            return {Outcome::NotFinite, {}, std::int64_t(i)};
        if (box.MinX > box.MaxX || box.MinY > box.MaxY) return inconsistent;
        result.extent.Merge(box);
        found = true;
    }
    shared.done += last - counted;
    result.outcome = found ? Outcome::Found : Outcome::NoShapes;
    return result;
}

// Records per part below which another thread costs more than it saves.
constexpr std::size_t kMinPartRecords = 65536;
constexpr unsigned kMaxParts = 6;

// Every record, in up to kMaxParts parts at once: copying the files from
// the page cache is most of the time, and one thread cannot copy as fast
// as several. The outcome is that of reading the records in order, first
// every .dbf row's flag: a deleted row anywhere makes the files
// Inconsistent, and otherwise the first failing record decides.
ShapefileRecords ReadSources(const Sources& sources, const std::function<bool(double)>& share) {
    const ShapefileRecords inconsistent{Outcome::Inconsistent, {}, -1};
    const std::optional<Layouts> layouts = ReadLayouts(sources);
    if (!layouts) return inconsistent;
    const std::size_t records = layouts->records;
    const std::size_t parts = std::clamp<std::size_t>(
        std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), kMaxParts), 1,
        std::max<std::size_t>(1, records / kMinPartRecords));
    const std::size_t perPart = (records + parts - 1) / parts;

    Shared shared;
    const auto shareDone = [&] {
        return share(records == 0 ? 0.0 : double(shared.done) / double(records));
    };
    std::vector<Part> results(parts);
    {
        std::vector<std::jthread> workers;
        for (std::size_t p = 1; p < parts; ++p)
            workers.emplace_back([&, p] {
                results[p] =
                    ReadPart(sources, *layouts, p * perPart, std::min(records, (p + 1) * perPart),
                             shared, [] { return true; });
            });
        // Only this thread reports, as the caller expects.
        results[0] = ReadPart(sources, *layouts, 0, std::min(records, perPart), shared, [&] {
            if (shareDone()) return true;
            shared.cancelled = true;
            return false;
        });
        if (!shared.cancelled && !shareDone()) shared.cancelled = true;
    }
    if (shared.cancelled) return {Outcome::Cancelled, {}, -1};

    ShapefileRecords result;
    bool found = false;
    for (std::size_t p = 0; p < parts; ++p) {
        const Part& part = results[p];
        if (part.outcome == Outcome::Inconsistent || part.outcome == Outcome::Cancelled)
            return {part.outcome, {}, -1};
        if (part.outcome == Outcome::NotFinite) {
            // The parts before read cleanly, and this one checked the flags
            // up to its record; GDAL would hide no row only if none after is
            // deleted either.
            if (DbfHidesAny(sources, *layouts, std::size_t(part.feature) + 1, records))
                return inconsistent;
            return {Outcome::NotFinite, {}, part.feature};
        }
        if (part.outcome == Outcome::Found) {
            result.extent.Merge(part.extent);
            found = true;
        }
    }
    result.outcome = found ? Outcome::Found : Outcome::NoShapes;
    return result;
}

// The file next to `shp` with the suffix `suffix` (lower case) or its upper
// case form, or nothing when neither can be opened.
std::optional<Source> Sibling(const QFileInfo& shp, const QString& suffix) {
    const QString stem = shp.dir().filePath(shp.completeBaseName());
    for (const QString& candidate : {stem + u'.' + suffix, stem + u'.' + suffix.toUpper()}) {
        QFile file;
        if (OpenFileByName(file, candidate))
            return Source{{}, candidate, std::uint64_t(file.size())};
    }
    return std::nullopt;
}

// The .shp file GDAL reads `layer` from, or empty when it is not a plain file.
QString ShapefileOfLayer(GDALDataset& dataset, OGRLayer& layer) {
    const CPLStringList files(dataset.GetFileList());
    const QString name = DecodeFileName(layer.GetName());
    for (int i = 0; i < files.size(); ++i) {
        const QFileInfo file(DecodeFileName(files[i]));
        if (file.suffix().compare(u"shp", Qt::CaseInsensitive) == 0 &&
            file.completeBaseName() == name)
            return file.filePath();
    }
    return {};
}

}  // namespace

ShapefileRecords ReadShapefileRecords(Bytes shp, Bytes shx, Bytes dbf,
                                      const std::function<bool(double)>& share) {
    Sources sources{FromMemory(shp), FromMemory(shx), std::nullopt};
    if (!dbf.empty()) sources.dbf = FromMemory(dbf);
    return ReadSources(sources, share);
}

ShapefileRecords ReadShapefileRecordFiles(const QString& shpPath,
                                          const std::function<bool(double)>& share) {
    const QFileInfo info(shpPath);
    std::optional<Source> shx = Sibling(info, QStringLiteral("shx"));
    QFile shp;
    if (!shx || !OpenFileByName(shp, shpPath)) return {Outcome::Inconsistent, {}, -1};
    Sources sources{Source{{}, shpPath, std::uint64_t(shp.size())}, *shx, std::nullopt};
    // An empty .dbf holds no deletion flags to check.
    if (std::optional<Source> dbf = Sibling(info, QStringLiteral("dbf")); dbf && dbf->size > 0)
        sources.dbf = *dbf;
    return ReadSources(sources, share);
}

ShapefileRecords ReadLayerShapefileRecords(GDALDataset& dataset, OGRLayer& layer,
                                           const std::function<bool(double)>& share) {
    const QString shp = ShapefileOfLayer(dataset, layer);
    if (shp.isEmpty()) return {Outcome::Inconsistent, {}, -1};
    return ReadShapefileRecordFiles(shp, share);
}

}  // namespace tarvik::catalog
