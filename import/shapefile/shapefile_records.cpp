#include "import/shapefile/shapefile_records.h"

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
#include <vector>

#include "base/file_name_bytes.h"
#include "base/parallel/chunked_read.h"
#include "base/parallel/usable_cpus.h"
#include "import/shapefile/vertex_bounds.h"

namespace tarvik::catalog {
namespace {

using Outcome = ShapefileRecords::Outcome;
using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderSize = 100;
constexpr std::size_t kIndexEntrySize = 8;
constexpr std::size_t kRecordHeaderSize = 8;
constexpr std::int32_t kFileCode = 9994;
// Progress is reported, and a cancel noticed, after this many records or
// bytes of records, whichever comes first.
constexpr std::size_t kProgressBatch = 65536;
constexpr std::uint64_t kProgressBytes = std::uint64_t(16) << 20;

// GDAL refuses records that claim more than these.
constexpr std::uint32_t kMaxRecordPoints = 50'000'000;
constexpr std::uint32_t kMaxRecordParts = 10'000'000;

enum class Layout { Null, Point, MultiPoint, Parts, Unknown };

// How a record of one shape type stores its vertices: a Z type keeps a Z
// section after them (a range, then one value per vertex) and a Z or M type
// may end with an M section of the same form. A multipatch is Unknown: GDAL
// turns its parts into triangles and leaves out the vertices of a strip or
// fan too short for one, so only GDAL can say which vertices count.
struct Kind {
    Layout layout = Layout::Unknown;
    bool z = false;
    bool m = false;
    bool rings = false;  // a polygon's parts
};

Kind KindOf(std::int32_t shapeType) {
    switch (shapeType) {
        case 0:
            return {Layout::Null};
        case 1:
            return {Layout::Point};
        case 11:
            return {Layout::Point, true, true};
        case 21:
            return {Layout::Point, false, true};
        case 8:
            return {Layout::MultiPoint};
        case 18:
            return {Layout::MultiPoint, true, true};
        case 28:
            return {Layout::MultiPoint, false, true};
        case 3:
            return {Layout::Parts};
        case 5:
            return {Layout::Parts, false, false, true};
        case 13:
            return {Layout::Parts, true, true};
        case 15:
            return {Layout::Parts, true, true, true};
        case 23:
            return {Layout::Parts, false, true};
        case 25:
            return {Layout::Parts, false, true, true};
        default:
            return {};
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
    const Source& source() const { return source_; }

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
    // GDAL counts the records from the .shx header's length, not the file's.
    if ((shx.size() - kHeaderSize) % kIndexEntrySize != 0 ||
        std::uint64_t(BigEndian32(shx.At(24, 4), 0)) * 2 != shx.size())
        return std::nullopt;
    Layouts layouts;
    layouts.fileType = LittleEndian32(shp.At(32, 4), 0);
    const Layout layout = KindOf(layouts.fileType).layout;
    if (LittleEndian32(shx.At(32, 4), 0) != layouts.fileType || layout == Layout::Unknown ||
        layout == Layout::Null)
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

// M values below this are "no data" to the format; what GDAL makes of them
// is for its scan to say.
constexpr double kNoMeasure = -1e38;

// The Z and M values of records read so far, and whether some store M
// values and others not: GDAL gives such a layer's records M values or not
// by rules of its own, so its scan decides.
struct Measures {
    MeasureBounds z, m;
    bool withM = false, withoutM = false;
};

void MergeHeldFirst(const MeasureBounds& later, MeasureBounds& held) {
    if (later.min < held.min) held.min = later.min;
    if (later.max > held.max) held.max = later.max;
    held.any = held.any || later.any;
}

void MergeHeldFirst(const Measures& later, Measures& held) {
    MergeHeldFirst(later.z, held.z);
    MergeHeldFirst(later.m, held.m);
    held.withM = held.withM || later.withM;
    held.withoutM = held.withoutM || later.withoutM;
}

// Merges one stored Z or M value; false when it is not finite or is an M
// of no data, which GDAL's scan judges.
bool MergeValue(double value, bool measure, MeasureBounds& bounds) {
    if (!std::isfinite(value) || (measure && value < kNoMeasure)) return false;
    if (value < bounds.min) bounds.min = value;
    if (value > bounds.max) bounds.max = value;
    bounds.any = true;
    return true;
}

// The records of one part of the files, with the same outcomes as the whole.
struct Part {
    Outcome outcome = Outcome::NoShapes;
    OGREnvelope extent;
    std::int64_t feature = -1;
    Measures measures = {};
};

// Shared by the parts of a parallel read: bytes of records read so far.
struct Shared {
    std::atomic<std::uint64_t> done{0};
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

// Calls `each` on the bytes [offset, offset + length) a block at a time,
// each block a whole number of `unit`-byte items, so that a record of
// millions of vertices never needs a buffer of its size; false when the
// bytes cannot be read or `each` returns false.
template <typename Each>
bool ForEachBlock(Reader& file, std::uint64_t offset, std::uint64_t length, std::size_t unit,
                  Each each) {
    const std::size_t block = kBlockSize - kBlockSize % unit;
    while (length > 0) {
        const auto size = std::size_t(std::min<std::uint64_t>(length, block));
        const Bytes bytes = file.At(offset, size);
        if (bytes.empty() || !each(bytes)) return false;
        offset += size;
        length -= size;
    }
    return true;
}

// What one record adds to the extent.
enum class Record { Vertices, Nothing, NotFinite, Inconsistent };

// A Z or M section: its range, then one double per vertex.
std::uint64_t SectionSize(std::uint64_t points) { return 2 * sizeof(double) + 8 * points; }

// Whether a record's content is exactly as long as its type and counts
// make it: `base` bytes up to the end of the x and y pairs, the Z section
// a Z type needs and an M section it or an M type may have. Any other
// length goes to GDAL, which rejects a short one and reads past a long one.
bool LengthFits(const Kind& kind, std::uint64_t length, std::uint64_t base, std::uint64_t points) {
    const std::uint64_t needed = base + (kind.z ? SectionSize(points) : 0);
    return length == needed || ((kind.z || kind.m) && length == needed + SectionSize(points));
}

// The Z and M sections of a record of `points` vertices whose x and y
// pairs end at `at`: a Z type's Z section, then an M section when the
// record's length holds one (LengthFits checked it does or holds nothing
// more). Each section's own range is a claim and is not read.
// With `reordered`, GDAL takes the values in an order of its own, so a
// bound of zero whose values hold zeros of both signs is for its scan to
// read.
Record ReadSections(Reader& shp, const Kind& kind, std::uint64_t at, std::uint64_t end,
                    std::uint32_t points, bool reordered, Measures& measures) {
    const auto section = [&](std::uint64_t from, bool measure, MeasureBounds& bounds) {
        bool negativeZero = false, positiveZero = false;
        const bool read =
            ForEachBlock(shp, from + 16, 8 * std::uint64_t(points), 8, [&](Bytes values) {
                for (std::size_t i = 0; i < values.size(); i += 8) {
                    const double value = LittleEndianDouble(values, i);
                    if (!MergeValue(value, measure, bounds)) return false;
                    if (value == 0) (std::signbit(value) ? negativeZero : positiveZero) = true;
                }
                return true;
            });
        return read &&
               !(reordered && negativeZero && positiveZero && (bounds.min == 0 || bounds.max == 0));
    };
    if (kind.z) {
        if (!section(at, false, measures.z)) return Record::Inconsistent;
        at += SectionSize(points);
    }
    if (at == end) {
        // A Z record may leave its M values out; what GDAL gives an M type
        // without them is for its scan to say.
        if (!kind.z) return Record::Inconsistent;
        measures.withoutM = true;
        return Record::Vertices;
    }
    measures.withM = true;
    return section(at, true, measures.m) ? Record::Vertices : Record::Inconsistent;
}

// A point record: x and y after the shape type, then Z and M as its type
// says. GDAL reads a point whose x or y is NaN as an empty point.
Record ReadPoint(Reader& shp, const Kind& kind, std::uint64_t content, std::uint64_t length,
                 VertexBounds& bounds, Measures& measures) {
    constexpr std::size_t kXY = 4 + 2 * sizeof(double);
    // A Z type may leave its M value out, as GDAL writes a point without one.
    const bool withM = length == kXY + (kind.z ? 16 : kind.m ? 8 : 0);
    if (!withM && !(kind.z && length == kXY + 8)) return Record::Inconsistent;
    const Bytes xy = shp.At(content + 4, kXY - 4);
    if (xy.empty()) return Record::Inconsistent;
    const double x = LittleEndianDouble(xy, 0), y = LittleEndianDouble(xy, 8);
    if (std::isnan(x) || std::isnan(y)) return Record::Nothing;
    if (!std::isfinite(x) || !std::isfinite(y)) return Record::NotFinite;
    MergeVertices(xy, bounds);
    if (!kind.z && !kind.m) return Record::Vertices;
    const Bytes values = shp.At(content + kXY, std::size_t(length - kXY));
    if (values.empty()) return Record::Inconsistent;
    if (kind.z && !MergeValue(LittleEndianDouble(values, 0), false, measures.z))
        return Record::Inconsistent;
    if (!withM) {
        measures.withoutM = true;
        return Record::Vertices;
    }
    measures.withM = true;
    return MergeValue(LittleEndianDouble(values, kind.z ? 8 : 0), true, measures.m)
               ? Record::Vertices
               : Record::Inconsistent;
}

// A multipoint record: the shape type, a box that is not trusted, the
// number of points, then the points.
Record ReadMultiPoint(Reader& shp, const Kind& kind, std::uint64_t content, std::uint64_t length,
                      VertexBounds& bounds, Measures& measures) {
    constexpr std::size_t kHead = 4 + 4 * sizeof(double) + 4;
    const Bytes head = shp.At(content, std::min<std::uint64_t>(length, kHead));
    if (head.size() != kHead) return Record::Inconsistent;
    const auto points = std::uint32_t(LittleEndian32(head, 36));
    if (points > kMaxRecordPoints ||
        !LengthFits(kind, length, kHead + 16 * std::uint64_t(points), points))
        return Record::Inconsistent;
    if (points == 0) return Record::Nothing;  // GDAL reads no geometry
    // Each point is a geometry of its own, whose bounds GDAL merges.
    if (!ForEachBlock(shp, content + kHead, 16 * std::uint64_t(points), 16, [&](Bytes pairs) {
            for (std::size_t at = 0; at < pairs.size(); at += 16) {
                VertexBounds point;
                MergeVertices(pairs.subspan(at, 16), point);
                MergeLater(point, bounds);
            }
            return bounds.finite;
        }))
        return Record::Inconsistent;
    if (!kind.z && !kind.m) return Record::Vertices;
    return ReadSections(shp, kind, content + kHead + 16 * std::uint64_t(points), content + length,
                        points, false, measures);
}

bool HasZeroBound(const VertexBounds& b) {
    return b.minX == 0 || b.minY == 0 || b.maxX == 0 || b.maxY == 0;
}

// The bounds of a record's parts, each part's vertices taken in order and
// the parts' bounds merged in order, as GDAL merges a multi-line's lines;
// nothing when the bytes cannot be read again. `disagree` tells whether
// the parts that reach a zero bound of `whole` (the bounds of all the
// points in order) hold zeros of both signs there, so that the sign kept
// depends on the order of the merges.
std::optional<VertexBounds> PartsInOrder(Reader& shp, std::uint64_t starts, std::uint32_t parts,
                                         std::uint32_t points, const VertexBounds& whole,
                                         bool& disagree) {
    Reader startReader(shp.source());  // apart, so that neither run costs the other a refill
    const double wholeBounds[] = {whole.minX, whole.minY, whole.maxX, whole.maxY};
    bool negative[4] = {}, positive[4] = {};
    VertexBounds merged;
    const std::uint64_t pairsAt = starts + 4 * std::uint64_t(parts);
    std::uint32_t begin = 0;  // the starts were checked: the first is 0, and they rise
    for (std::uint32_t k = 0; k < parts; ++k) {
        std::uint32_t end = points;
        if (k + 1 < parts) {
            const Bytes next = startReader.At(starts + 4 * (std::uint64_t(k) + 1), 4);
            if (next.empty()) return std::nullopt;
            end = std::uint32_t(LittleEndian32(next, 0));
        }
        VertexBounds part;
        if (!ForEachBlock(shp, pairsAt + 16 * std::uint64_t(begin), 16 * std::uint64_t(end - begin),
                          16, [&](Bytes pairs) {
                              MergeVertices(pairs, part);
                              return true;
                          }))
            return std::nullopt;
        const double partBounds[] = {part.minX, part.minY, part.maxX, part.maxY};
        for (int i = 0; i < 4; ++i) {
            if (wholeBounds[i] != 0 || partBounds[i] != 0) continue;
            (std::signbit(partBounds[i]) ? negative[i] : positive[i]) = true;
            disagree = disagree || (negative[i] && positive[i]);
        }
        MergeLater(part, merged);
        begin = end;
    }
    return merged;
}

// A polyline or polygon record: the shape type, a box that is not trusted,
// the numbers of parts and points, each part's first point, then the
// points. When the parts start at 0 and rise, every point belongs to a
// part and GDAL keeps it; otherwise only GDAL can say which it keeps.
Record ReadParts(Reader& shp, const Kind& kind, std::uint64_t content, std::uint64_t length,
                 VertexBounds& bounds, Measures& measures) {
    constexpr std::size_t kHead = 4 + 4 * sizeof(double) + 2 * 4;
    const Bytes head = shp.At(content, std::min<std::uint64_t>(length, kHead));
    if (head.size() != kHead) return Record::Inconsistent;
    const auto parts = std::uint32_t(LittleEndian32(head, 36));
    const auto points = std::uint32_t(LittleEndian32(head, 40));
    if (parts > kMaxRecordParts || points > kMaxRecordPoints ||
        !LengthFits(kind, length, kHead + 4 * std::uint64_t(parts) + 16 * std::uint64_t(points),
                    points))
        return Record::Inconsistent;
    // No parts and no points is a record without geometry; either without
    // the other is what GDAL reads its own way.
    if (parts == 0 || points == 0) return parts == points ? Record::Nothing : Record::Inconsistent;
    std::int64_t previous = -1;
    const bool ordered =
        ForEachBlock(shp, content + kHead, 4 * std::uint64_t(parts), 4, [&](Bytes starts) {
            for (std::size_t at = 0; at < starts.size(); at += 4) {
                const std::int64_t start = LittleEndian32(starts, at);
                if (start <= previous || start >= points || (previous < 0 && start != 0))
                    return false;
                previous = start;
            }
            return true;
        });
    if (!ordered) return Record::Inconsistent;
    if (!ForEachBlock(shp, content + kHead + 4 * std::uint64_t(parts), 16 * std::uint64_t(points),
                      16, [&](Bytes pairs) {
                          MergeVertices(pairs, bounds);
                          return bounds.finite;
                      }))
        return Record::Inconsistent;
    // Only a zero bound can tell the order of the merges apart. GDAL merges
    // a line's parts in the file's order, but a polygon's rings in the order
    // it sorts them into polygons: rings that disagree on a zero's sign are
    // GDAL's to read.
    if (parts > 1 && HasZeroBound(bounds)) {
        bool disagree = false;
        const std::optional<VertexBounds> inOrder =
            PartsInOrder(shp, content + kHead, parts, points, bounds, disagree);
        if (!inOrder || (kind.rings && disagree)) return Record::Inconsistent;
        bounds = *inOrder;
    }
    if (!kind.z && !kind.m) return Record::Vertices;
    // A polygon's rings are taken in the order GDAL sorts them into.
    return ReadSections(shp, kind,
                        content + kHead + 4 * std::uint64_t(parts) + 16 * std::uint64_t(points),
                        content + length, points, kind.rings && parts > 1, measures);
}

// Reads records [first, last). `batch` runs at the start and then after
// every kProgressBatch records or kProgressBytes, and returns false to stop. A coordinate that is
// not finite in a record of several vertices makes the files Inconsistent: GDAL's envelope of such
// a geometry leaves a NaN out or not depending on where it stands, so its scan decides.
// A record `visit` declines makes the files Inconsistent.
Part ReadPart(const Sources& sources, const Layouts& layouts, std::size_t first, std::size_t last,
              Shared& shared, const std::function<bool()>& batch,
              const ShapefileRecordVisitor* visit, unsigned worker) {
    const Part inconsistent{Outcome::Inconsistent, {}, -1};
    Reader shp(sources.shp);
    Reader shx(sources.shx);
    std::optional<Reader> dbf;
    if (sources.dbf) dbf.emplace(*sources.dbf);
    VertexBounds bounds;
    Measures measures;
    bool found = false;
    std::uint64_t read = 0, counted = 0;  // bytes of records
    std::size_t batchStart = first;
    for (std::size_t i = first; i < last; ++i) {
        if (i == first || i - batchStart == kProgressBatch || read - counted >= kProgressBytes) {
            shared.done += read - counted;
            counted = read;
            batchStart = i;
            if (!batch()) return {Outcome::Cancelled, {}, -1};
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
        read += kRecordHeaderSize + length;
        const Bytes header = shp.At(offset, kRecordHeaderSize + 4);
        if (header.empty()) return inconsistent;
        if (BigEndian32(header, 0) != i + 1 || BigEndian32(header, 4) * std::uint64_t(2) != length)
            return inconsistent;
        const std::int32_t type = LittleEndian32(header, kRecordHeaderSize);
        const Kind kind = KindOf(type);
        if (kind.layout == Layout::Null) continue;
        if (type != layouts.fileType) return inconsistent;

        const std::uint64_t content = offset + kRecordHeaderSize;
        Record record = Record::Inconsistent;
        VertexBounds own;  // merged into `bounds` as GDAL merges features' envelopes
        Measures ownMeasures;
        switch (kind.layout) {
            case Layout::Point:
                record = ReadPoint(shp, kind, content, length, own, ownMeasures);
                break;
            case Layout::MultiPoint:
                record = ReadMultiPoint(shp, kind, content, length, own, ownMeasures);
                break;
            case Layout::Parts:
                record = ReadParts(shp, kind, content, length, own, ownMeasures);
                break;
            case Layout::Null:
            case Layout::Unknown:
                break;
        }
        switch (record) {
            case Record::Vertices:
                found = true;
                MergeLater(own, bounds);
                MergeHeldFirst(ownMeasures, measures);
                if (visit && !(*visit)(worker, std::int64_t(i), shp.At(content, length)))
                    return inconsistent;
                break;
            case Record::Nothing:
                break;
            case Record::NotFinite:
                return {Outcome::NotFinite, {}, std::int64_t(i)};
            case Record::Inconsistent:
                return inconsistent;
        }
    }
    shared.done += read - counted;
    Part result;
    result.outcome = found ? Outcome::Found : Outcome::NoShapes;
    result.measures = measures;
    if (found) {
        result.extent.MinX = bounds.minX;
        result.extent.MinY = bounds.minY;
        result.extent.MaxX = bounds.maxX;
        result.extent.MaxY = bounds.maxY;
    }
    return result;
}

// Records per part below which another thread costs more than it saves.
constexpr std::size_t kMinPartRecords = 65536;
constexpr unsigned kMaxParts = 6;
constexpr std::size_t kMinVisitedPartRecords = 1024;

// Every record, in up to kMaxParts parts at once: copying the files from
// the page cache is most of the time, and one thread cannot copy as fast
// as several. The outcome is that of reading the records in order, first
// every .dbf row's flag: a deleted row anywhere makes the files
// Inconsistent, and otherwise the first failing record decides.
// With a visitor, in more parts than threads, on up to `threads`.
ShapefileRecords ReadSources(const Sources& sources, const std::function<bool(double)>& share,
                             const ShapefileRecordVisitor* visit = nullptr, unsigned threads = 0) {
    const ShapefileRecords inconsistent{Outcome::Inconsistent, {}, -1};
    const std::optional<Layouts> layouts = ReadLayouts(sources);
    if (!layouts) return inconsistent;
    const std::size_t records = layouts->records;
    ChunkOptions chunking;
    chunking.threads = visit ? threads : std::min(UsableCpus(), kMaxParts);
    Shared shared;
    chunking.progress = [&] {
        // The records' bytes, when they follow one another as writers put them.
        const double total = double(sources.shp.size - kHeaderSize);
        return share(total <= 0 ? 0.0 : std::min(1.0, double(shared.done) / total));
    };
    chunking.pollEvery = {};  // every batch of records, as the caller expects
    ChunkedRead read(std::move(chunking));
    // A visitor's work on each record is most of the time: more, smaller
    // parts, so that a slow one does not hold up the end.
    const std::size_t parts =
        visit ? std::clamp<std::size_t>(std::size_t(read.threads()) * 4, 1,
                                        std::max<std::size_t>(1, records / kMinVisitedPartRecords))
              : std::clamp<std::size_t>(read.threads(), 1,
                                        std::max<std::size_t>(1, records / kMinPartRecords));

    std::vector<Part> results(parts);
    const ChunkOutcome outcome = read.run(parts, [&](std::size_t p, unsigned worker) {
        const ChunkRange range = PartOfRange(records, parts, p);
        results[p] = ReadPart(
            sources, *layouts, range.begin, range.end, shared, [&] { return read.keepGoing(); },
            visit, worker);
    });
    if (outcome == ChunkOutcome::Failed) std::rethrow_exception(read.failure());
    if (outcome != ChunkOutcome::Done) return {Outcome::Cancelled, {}, -1};

    ShapefileRecords result;
    Measures measures;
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
            MergeHeldFirst(part.measures, measures);
            found = true;
        }
    }
    if (measures.withM && measures.withoutM) return inconsistent;
    result.outcome = found ? Outcome::Found : Outcome::NoShapes;
    result.z = measures.z;
    result.m = measures.m;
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

}  // namespace

ShapefileRecords ReadShapefileRecords(Bytes shp, Bytes shx, Bytes dbf,
                                      const std::function<bool(double)>& share) {
    Sources sources{FromMemory(shp), FromMemory(shx), std::nullopt};
    if (!dbf.empty()) sources.dbf = FromMemory(dbf);
    return ReadSources(sources, share);
}

namespace {

std::optional<Sources> FileSources(const QString& shpPath) {
    const QFileInfo info(shpPath);
    std::optional<Source> shx = Sibling(info, QStringLiteral("shx"));
    QFile shp;
    if (!shx || !OpenFileByName(shp, shpPath)) return std::nullopt;
    Sources sources{Source{{}, shpPath, std::uint64_t(shp.size())}, *shx, std::nullopt};
    // An empty .dbf holds no deletion flags to check.
    if (std::optional<Source> dbf = Sibling(info, QStringLiteral("dbf")); dbf && dbf->size > 0)
        sources.dbf = *dbf;
    return sources;
}

}  // namespace

ShapefileRecords ReadShapefileRecordFiles(const QString& shpPath,
                                          const std::function<bool(double)>& share) {
    const std::optional<Sources> sources = FileSources(shpPath);
    if (!sources) return {Outcome::Inconsistent, {}, -1};
    return ReadSources(*sources, share);
}

QString ShapefileOfLayer(GDALDataset& dataset, OGRLayer& layer) {
    const QString name = DecodeFileName(layer.GetName());
    // A dataset opened on the .shp itself reads the layer from it. GDAL's
    // list of files would name it too, but only after reading and
    // identifying the layer's coordinate system.
    const QFileInfo described(DecodeFileName(dataset.GetDescription()));
    if (described.suffix().compare(u"shp", Qt::CaseInsensitive) == 0 &&
        described.completeBaseName() == name && described.isFile())
        return described.filePath();
    const CPLStringList files(dataset.GetFileList());
    for (int i = 0; i < files.size(); ++i) {
        const QFileInfo file(DecodeFileName(files[i]));
        if (file.suffix().compare(u"shp", Qt::CaseInsensitive) == 0 &&
            file.completeBaseName() == name)
            return file.filePath();
    }
    return {};
}

ShapefileRecords ReadLayerShapefileRecords(GDALDataset& dataset, OGRLayer& layer,
                                           const std::function<bool(double)>& share) {
    const QString shp = ShapefileOfLayer(dataset, layer);
    if (shp.isEmpty()) return {Outcome::Inconsistent, {}, -1};
    ShapefileRecordsKept* const kept = ShapefileRecordsKept::current();
    if (kept != nullptr) {
        if (const ShapefileRecords* found = kept->find(shp)) return *found;
    }
    const ShapefileRecords records = ReadShapefileRecordFiles(shp, share);
    // A cancelled read said nothing of the files.
    if (kept != nullptr && records.outcome != Outcome::Cancelled) kept->keep(shp, records);
    return records;
}

namespace {
thread_local ShapefileRecordsKept* innermostKept = nullptr;
}  // namespace

ShapefileRecordsKept::ShapefileRecordsKept() : outer_(innermostKept) { innermostKept = this; }

ShapefileRecordsKept::~ShapefileRecordsKept() { innermostKept = outer_; }

ShapefileRecordsKept* ShapefileRecordsKept::current() { return innermostKept; }

const ShapefileRecords* ShapefileRecordsKept::find(const QString& shpPath) const {
    for (const auto& [path, records] : kept_) {
        if (path == shpPath) return &records;
    }
    return nullptr;
}

void ShapefileRecordsKept::keep(const QString& shpPath, const ShapefileRecords& records) {
    kept_.emplace_back(shpPath, records);
}

ShapefileRecords VisitLayerShapefileRecords(GDALDataset& dataset, OGRLayer& layer, unsigned threads,
                                            const ShapefileRecordVisitor& visit,
                                            const std::function<bool(double)>& share) {
    const QString shp = ShapefileOfLayer(dataset, layer);
    const std::optional<Sources> sources = shp.isEmpty() ? std::nullopt : FileSources(shp);
    if (!sources) return {Outcome::Inconsistent, {}, -1};
    return ReadSources(*sources, share, &visit, threads);
}

}  // namespace tarvik::catalog
