#include "import/flatgeobuf/flatgeobuf_features.h"

#include <cpl_string.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <optional>
#include <vector>

#include "base/file_name_bytes.h"
#include "base/parallel/chunked_read.h"
#include "base/parallel/usable_cpus.h"
#include "import/flatgeobuf/feature_record.h"
#include "import/flatgeobuf/flatbuffer_view.h"
#include "import/shapefile/vertex_bounds.h"

namespace tarvik::catalog {
namespace {

using Outcome = FlatGeobufFeatures::Outcome;
using Bytes = std::span<const std::uint8_t>;
using flatgeobuf::LayerLayout;
using flatgeobuf::Record;

constexpr std::uint8_t kMagic[] = {'f', 'g', 'b', 3, 'f', 'g', 'b'};
constexpr std::size_t kPreambleSize = 8 + 4;  // magic bytes, header size
// GDAL checks a feature of more than this against the file's size; such a
// feature is left to it.
constexpr std::uint32_t kMaxFeatureSize = 100u << 20;
// An index node: a box of four doubles and an offset.
constexpr std::uint64_t kIndexNodeSize = 40;
// A chunk ends at the feature that takes it past this many bytes.
constexpr std::uint64_t kChunkBytes = std::uint64_t(1) << 20;
// Progress is reported, and a cancel noticed, after this many features.
constexpr std::size_t kProgressBatch = 4096;
// The share of the progress the walk over the size prefixes takes.
constexpr double kWalkShare = 0.05;
constexpr std::size_t kBlockSize = std::size_t(256) << 10;

// Header fields in schema order, and those of a column.
enum HeaderField : unsigned {
    kGeometryType = 2,
    kHasZ = 3,
    kHasM = 4,
    kHeaderColumns = 7,
    kFeaturesCount = 8,
    kIndexNodeSizeField = 9,
};
enum ColumnField : unsigned { kColumnName = 0, kColumnType = 1 };
constexpr std::uint8_t kLastGeometryType = 17;

// Closes the descriptor on every path.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// Where the file's bytes come from: memory, or a descriptor read with
// pread. Nothing is mapped, so a file cut short under the reader is a
// failed read, never a fault.
struct Source {
    Bytes bytes;
    int fd = -1;  // -1: `bytes` holds the file
    std::uint64_t size = 0;
};

// The bytes of a Source, a block at a time; each thread has its own.
class Reader {
  public:
    explicit Reader(const Source& source) : source_(source) {}

    // The `length` bytes at `offset`, or empty when they lie past the end or
    // cannot be read.
    Bytes At(std::uint64_t offset, std::size_t length) {
        if (offset > source_.size || length > source_.size - offset || length == 0) return {};
        if (source_.fd < 0) return source_.bytes.subspan(std::size_t(offset), length);
        if (offset < start_ || offset + length > start_ + filled_) {
            if (!Fill(offset, length)) return {};
        }
        return Bytes(buffer_.data() + (offset - start_), length);
    }

  private:
    bool Fill(std::uint64_t offset, std::size_t length) {
        filled_ = 0;
        const auto want = std::size_t(
            std::min<std::uint64_t>(std::max(kBlockSize, length), source_.size - offset));
        if (buffer_.size() < want) buffer_.resize(want);
        std::size_t got = 0;
        while (got < want) {
            const ssize_t n =
                ::pread(source_.fd, buffer_.data() + got, want - got, off_t(offset + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += std::size_t(n);
        }
        if (got < length) return false;
        start_ = offset;
        filled_ = got;
        return true;
    }

    const Source& source_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t start_ = 0;
    std::size_t filled_ = 0;
};

std::uint32_t LittleEndian32(Bytes b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// The bytes of the packed index GDAL skips: every level of nodes, from the
// features up to one root; nothing when it cannot be so large.
std::optional<std::uint64_t> IndexSize(std::uint64_t features, std::uint16_t nodeSize) {
    if (nodeSize < 2 || features == 0 || features > (std::uint64_t(1) << 56)) return std::nullopt;
    std::uint64_t level = features, nodes = features;
    do {
        level = (level + nodeSize - 1) / nodeSize;
        nodes += level;
    } while (level != 1);
    return nodes * kIndexNodeSize;
}

// What the header says, and where the features begin.
struct Layout {
    LayerLayout layer;
    std::uint64_t features = 0;  // the header's count; 0: unknown
    std::uint64_t firstFeature = 0;
    std::uint64_t indexBytes = 0;  // 0: no index
};

std::optional<Layout> ReadLayout(Reader& file, std::uint64_t size) {
    const Bytes preamble = file.At(0, kPreambleSize);
    if (preamble.empty() || !std::equal(std::begin(kMagic), std::end(kMagic), preamble.begin()))
        return std::nullopt;
    const std::uint32_t headerSize = LittleEndian32(preamble, 8);
    const Bytes header = file.At(kPreambleSize, headerSize);
    if (header.empty()) return std::nullopt;
    // Written after its size prefix, so aligned from the prefix's start.
    flatgeobuf::FlatBuffer buffer(header, 4);
    const std::optional<flatgeobuf::TableView> root = buffer.root();
    if (!root) return std::nullopt;
    const auto type = root->scalar(kGeometryType, 1, 0);
    const auto hasZ = root->scalar(kHasZ, 1, 0);
    const auto hasM = root->scalar(kHasM, 1, 0);
    const auto count = root->scalar(kFeaturesCount, 8, 0);
    const auto nodeSize = root->scalar(kIndexNodeSizeField, 2, 16);
    const auto columns = root->vector(kHeaderColumns, 4);
    if (!type || !hasZ || !hasM || !count || !nodeSize || !columns || *type > kLastGeometryType)
        return std::nullopt;
    Layout layout;
    layout.layer.geometryType = std::uint8_t(*type);
    // A flag is true when not 0, as flatbuffers reads a bool.
    layout.layer.hasZ = *hasZ != 0;
    layout.layer.hasM = *hasM != 0;
    layout.features = *count;
    for (std::uint32_t i = 0; i < columns->count; ++i) {
        const std::optional<flatgeobuf::TableView> column = root->element(*columns, i);
        if (!column || !column->has(kColumnName)) return std::nullopt;
        const auto columnType = column->scalar(kColumnType, 1, 0);
        if (!columnType) return std::nullopt;
        layout.layer.columnTypes.push_back(std::uint8_t(*columnType));
    }
    std::uint64_t index = 0;
    if (*nodeSize != 0) {
        const std::optional<std::uint64_t> bytes = IndexSize(*count, std::uint16_t(*nodeSize));
        if (!bytes) return std::nullopt;
        index = *bytes;
    }
    layout.firstFeature = kPreambleSize + std::uint64_t(headerSize);
    if (index > size - layout.firstFeature) return std::nullopt;
    layout.firstFeature += index;
    layout.indexBytes = index;
    return layout;
}

// A run of consecutive features, read by one thread.
struct Chunk {
    std::uint64_t offset = 0;  // of its first feature's size prefix
    std::uint64_t end = 0;
    std::int64_t first = 0;   // its first feature's index
    std::int64_t count = -1;  // its features, when the index claims them
};

// The chunks the index's leaves claim: the leaves hold the features'
// offsets in the order the features are stored, so a chunk starts at every
// so many leaves. Nothing when the claims are not even plausible. They are
// claims only: a chunk that does not end exactly where the next begins,
// after the features claimed, makes the whole read fall back to the walk.
std::optional<std::vector<Chunk>> IndexChunks(Reader& file, const Layout& layout,
                                              std::uint64_t size) {
    const std::uint64_t bytes = size - layout.firstFeature;
    const std::uint64_t count = layout.features;
    if (layout.indexBytes == 0 || count == 0 || bytes == 0) return std::nullopt;
    // The leaves are the index's last nodes, just before the features.
    const std::uint64_t firstLeaf = layout.firstFeature - count * kIndexNodeSize;
    const std::size_t parts = std::size_t(std::clamp<std::uint64_t>(bytes / kChunkBytes, 1, count));
    std::vector<Chunk> chunks(parts);
    for (std::size_t p = 0; p < parts; ++p) {
        const ChunkRange range = PartOfRange(std::size_t(count), parts, p);
        const Bytes leaf = file.At(firstLeaf + range.begin * kIndexNodeSize + 32, 8);
        if (leaf.empty()) return std::nullopt;
        const std::uint64_t offset =
            std::uint64_t(LittleEndian32(leaf, 0)) | std::uint64_t(LittleEndian32(leaf, 4)) << 32;
        if ((p == 0 && offset != 0) || offset >= bytes ||
            (p > 0 && layout.firstFeature + offset <= chunks[p - 1].offset))
            return std::nullopt;
        chunks[p] = Chunk{layout.firstFeature + offset, size, std::int64_t(range.begin),
                          std::int64_t(range.end - range.begin)};
        if (p > 0) chunks[p - 1].end = chunks[p].offset;
    }
    return chunks;
}

// Walks the size prefixes from the first feature to the end of the file,
// cutting the features into chunks; nothing when a prefix or a feature runs
// past the end, a feature is larger than GDAL reads without a second look,
// or the features are not as many as a header that counts them says.
std::optional<std::vector<Chunk>> FindChunks(Reader& file, const Layout& layout, std::uint64_t size,
                                             const std::function<bool(double)>& share,
                                             bool& cancelled) {
    std::vector<Chunk> chunks;
    std::uint64_t offset = layout.firstFeature;
    std::int64_t index = 0;
    Chunk chunk{offset, offset, 0};
    while (offset < size) {
        if (index % std::int64_t(16 * kProgressBatch) == 0 &&
            !share(kWalkShare * double(offset) / double(size))) {
            cancelled = true;
            return std::nullopt;
        }
        const Bytes prefix = file.At(offset, 4);
        if (prefix.empty()) return std::nullopt;
        const std::uint32_t length = LittleEndian32(prefix, 0);
        if (length > kMaxFeatureSize || length > size - offset - 4) return std::nullopt;
        offset += 4 + std::uint64_t(length);
        ++index;
        if (layout.features != 0 && std::uint64_t(index) > layout.features) return std::nullopt;
        if (offset - chunk.offset >= kChunkBytes) {
            chunk.end = offset;
            chunks.push_back(chunk);
            chunk = Chunk{offset, offset, index};
        }
    }
    if (layout.features != 0 && std::uint64_t(index) != layout.features) return std::nullopt;
    if (offset > chunk.offset) {
        chunk.end = offset;
        chunks.push_back(chunk);
    }
    return chunks;
}

struct Part {
    Outcome outcome = Outcome::NoShapes;
    VertexBounds bounds;
    std::int64_t feature = -1;
    bool misplaced = false;  // the chunk is not where the index claims
    flatgeobuf::ZmBounds zm = {};
};

// Reads the features of one chunk. `batch` runs at the start and then
// after every kProgressBatch features, and returns false to stop. A chunk
// the index claims is misplaced when its size prefixes do not lead from its
// start to exactly its end in as many features as claimed.
Part ReadChunk(const Source& source, const LayerLayout& layout, const Chunk& chunk,
               std::atomic<std::uint64_t>& done, const std::function<bool()>& batch) {
    const bool claimed = chunk.count >= 0;
    const Part broken{claimed ? Outcome::NoShapes : Outcome::Inconsistent, {}, -1, claimed};
    Reader file(source);
    flatgeobuf::FeatureScratch scratch;
    Part part;
    bool found = false;
    std::uint64_t offset = chunk.offset, counted = chunk.offset;
    std::int64_t index = chunk.first;
    for (; offset < chunk.end; ++index) {
        if ((index - chunk.first) % std::int64_t(kProgressBatch) == 0) {
            done += offset - counted;
            counted = offset;
            if (!batch()) return {Outcome::Cancelled, {}, -1};
        }
        const Bytes prefix = file.At(offset, 4);
        if (prefix.empty()) return broken;
        const std::uint32_t length = LittleEndian32(prefix, 0);
        if (length > kMaxFeatureSize || offset + 4 + length > chunk.end ||
            (claimed && index - chunk.first >= chunk.count))
            return broken;
        // An empty feature is no flatbuffer; the reader refuses it.
        const Bytes feature = length == 0 ? Bytes() : file.At(offset + 4, length);
        if (feature.size() != length) return broken;
        switch (flatgeobuf::ReadFeatureRecord(feature, layout, scratch, part.bounds, part.zm)) {
            case Record::Vertices:
                found = true;
                break;
            case Record::Nothing:
                break;
            case Record::NotFinite:
                return {Outcome::NotFinite, {}, index};
            case Record::Inconsistent:
                return {Outcome::Inconsistent, {}, -1};
        }
        offset += 4 + std::uint64_t(length);
    }
    if (claimed && index - chunk.first != chunk.count) return broken;
    done += offset - counted;
    part.outcome = found ? Outcome::Found : Outcome::NoShapes;
    return part;
}

// The chunks' features on every usable CPU. The outcome is that of reading
// the features in order: the first failing feature decides. Nothing when a
// chunk the index claimed is misplaced before that.
std::optional<FlatGeobufFeatures> ReadChunks(const Source& source, const Layout& layout,
                                             const std::vector<Chunk>& chunks,
                                             const std::function<bool(double)>& share) {
    const FlatGeobufFeatures inconsistent{Outcome::Inconsistent, {}, -1};
    const double total = double(source.size - layout.firstFeature);
    std::atomic<std::uint64_t> done{0};
    ChunkOptions options;
    options.threads =
        std::min<unsigned>(UsableCpus(), unsigned(std::max<std::size_t>(1, chunks.size())));
    options.progress = [&] {
        const double read = total <= 0 ? 1.0 : std::min(1.0, double(done) / total);
        return share(kWalkShare + (1.0 - kWalkShare) * read);
    };
    ChunkedRead read(std::move(options));
    std::vector<Part> results(chunks.size());
    const ChunkOutcome outcome = read.run(chunks.size(), [&](std::size_t c, unsigned) {
        results[c] =
            ReadChunk(source, layout.layer, chunks[c], done, [&] { return read.keepGoing(); });
        // Whatever the chunks before hold, the walk or GDAL's scan is then
        // the one to decide.
        if (results[c].outcome == Outcome::Inconsistent || results[c].misplaced) read.stop();
    });
    if (outcome == ChunkOutcome::Failed) std::rethrow_exception(read.failure());
    if (outcome == ChunkOutcome::Cancelled) return FlatGeobufFeatures{Outcome::Cancelled, {}, -1};
    // Each chunk before the one that decides ended where the next begins,
    // so that one began at a feature: its outcome is the file's.
    FlatGeobufFeatures result;
    flatgeobuf::ZmBounds zm;
    bool found = false;
    for (const Part& part : results) {
        if (part.misplaced) return std::nullopt;
        if (part.outcome == Outcome::NotFinite)
            return FlatGeobufFeatures{part.outcome, {}, part.feature};
        if (part.outcome == Outcome::Inconsistent) return inconsistent;
        if (part.outcome == Outcome::Cancelled) break;  // stopped by a later chunk
        if (part.outcome == Outcome::Found) {
            OGREnvelope e;
            e.MinX = part.bounds.minX;
            e.MinY = part.bounds.minY;
            e.MaxX = part.bounds.maxX;
            e.MaxY = part.bounds.maxY;
            result.extent.Merge(e);
            zm.merge(part.zm);
            found = true;
        }
    }
    if (outcome == ChunkOutcome::Stopped) {
        // A later chunk stopped the read before every chunk ran: only a
        // misplaced one leaves the walk to decide.
        for (const Part& part : results)
            if (part.misplaced) return std::nullopt;
        return inconsistent;
    }
    result.outcome = found ? Outcome::Found : Outcome::NoShapes;
    const auto range = [](const flatgeobuf::AxisRange& axis) -> std::optional<ValueRange> {
        if (!axis.any) return std::nullopt;
        return ValueRange{axis.min, axis.max};
    };
    result.ranges = {range(zm.z), range(zm.m)};
    return result;
}

// Every feature: split where the index claims, and where the size prefixes
// lead when it has none or its claims do not hold.
FlatGeobufFeatures ReadSource(const Source& source, const std::function<bool(double)>& share) {
    const FlatGeobufFeatures inconsistent{Outcome::Inconsistent, {}, -1};
    Reader file(source);
    const std::optional<Layout> layout = ReadLayout(file, source.size);
    if (!layout) return inconsistent;
    if (const std::optional<std::vector<Chunk>> claimed = IndexChunks(file, *layout, source.size)) {
        if (std::optional<FlatGeobufFeatures> result = ReadChunks(source, *layout, *claimed, share))
            return *result;
    }
    bool cancelled = false;
    const std::optional<std::vector<Chunk>> chunks =
        FindChunks(file, *layout, source.size, share, cancelled);
    if (cancelled) return {Outcome::Cancelled, {}, -1};
    if (!chunks) return inconsistent;
    if (std::optional<FlatGeobufFeatures> result = ReadChunks(source, *layout, *chunks, share))
        return *result;
    return inconsistent;  // the walk's chunks are never misplaced
}

// The file GDAL reads `layer` from: the dataset is one file, or a folder of
// files, one per layer in order; empty when that cannot be told.
QString FileOfLayer(GDALDataset& dataset, OGRLayer& layer) {
    const CPLStringList files(dataset.GetFileList());
    if (files.size() != dataset.GetLayerCount()) return {};
    for (int i = 0; i < dataset.GetLayerCount(); ++i)
        if (dataset.GetLayer(i) == &layer) return DecodeFileName(files[i]);
    return {};
}

}  // namespace

FlatGeobufFeatures ReadFlatGeobufFeatures(Bytes file, const std::function<bool(double)>& share) {
    return ReadSource(Source{file, -1, file.size()}, share);
}

FlatGeobufFeatures ReadFlatGeobufFile(const QString& path,
                                      const std::function<bool(double)>& share) {
    const FlatGeobufFeatures inconsistent{Outcome::Inconsistent, {}, -1};
    // GDAL's virtual files (network ones among them) stay GDAL's.
    if (path.isEmpty() || path.startsWith(u"/vsi")) return inconsistent;
    // Never blocks on a pipe: opened without waiting for a writer, then
    // refused unless it is a regular file.
    Descriptor file{::open(EncodeFileName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat status {};
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        return inconsistent;
    return ReadSource(Source{{}, file.fd, std::uint64_t(status.st_size)}, share);
}

FlatGeobufFeatures ReadLayerFlatGeobufFeatures(GDALDataset& dataset, OGRLayer& layer,
                                               const std::function<bool(double)>& share) {
    return ReadFlatGeobufFile(FileOfLayer(dataset, layer), share);
}

}  // namespace tarvik::catalog
