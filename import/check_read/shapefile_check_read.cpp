/*
 * Turns shapefile records into OGR geometries and checks them with a set of workers.
 * VisitLayerShapefileRecords passes a worker number and a record's bytes to the visitor, which
 * builds the geometry with PlainShapefileGeometry and gives it to CheckOne with that worker's own
 * transformation, cache and tally. The caller's tally is touched only after the visit has ended
 * well, so a cancelled or refused layer adds nothing to it.
 */
#include "import/check_read/shapefile_check_read.h"

#include <bit>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "base/parallel/usable_cpus.h"
#include "import/check_read/feature_checking.h"
#include "import/gdal/gdal_error_capture.h"
#include "import/shapefile/shapefile_records.h"

namespace tarvik::catalog {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Reads little-endian bytes whatever the machine's own order. The caller makes sure that b holds
// four bytes from at. Each byte is widened to unsigned before its shift, so a high one cannot
// shift into the sign of an int.
std::int32_t Int32At(Bytes b, std::size_t at) {
    return std::int32_t(std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 |
                        std::uint32_t(b[at + 2]) << 16 | std::uint32_t(b[at + 3]) << 24);
}

double DoubleAt(Bytes b, std::size_t at) {
    std::uint64_t bits = 0;
    // Goes from the last byte down, so that b[at + 7] ends in the top eight bits.
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[at + std::size_t(i)];
    return std::bit_cast<double>(bits);
}

// The x and y pairs of points [first, first + count) after `at`.
std::vector<OGRRawPoint>& PointsAt(Bytes b, std::size_t at, std::size_t first, std::size_t count) {
    // One buffer for each thread, reused by every call: the points behind the returned reference
    // last only until the same thread calls again.
    thread_local std::vector<OGRRawPoint> points;
    points.resize(count);
    const std::uint8_t* from = b.data() + at + 16 * first;
    if constexpr (std::endian::native == std::endian::little) {
        // The file's own byte order: a copy, which the compiler makes wide.
        static_assert(sizeof(OGRRawPoint) == 16);
        std::memcpy(static_cast<void*>(points.data()), from, 16 * count);
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t offset = at + 16 * (first + i);
            points[i] = {DoubleAt(b, offset), DoubleAt(b, offset + 8)};
        }
    }
    return points;
}

constexpr std::int32_t kPoint = 1, kLine = 3, kPolygon = 5, kMultiPoint = 8;
// The shape type (4 bytes) and the bounding box (32) put the counts of lines, polygons and
// multipoints at byte 36.
constexpr std::size_t kBoxEnd = 4 + 4 * sizeof(double);

}  // namespace

std::unique_ptr<OGRGeometry> PlainShapefileGeometry(Bytes content) {
    if (content.size() < 4) return nullptr;
    const std::int32_t type = Int32At(content, 0);
    if (type == kPoint) {
        if (content.size() < 20) return nullptr;
        return std::make_unique<OGRPoint>(DoubleAt(content, 4), DoubleAt(content, 12));
    }
    if (type == kMultiPoint) {
        if (content.size() < kBoxEnd + 4) return nullptr;
        // Through unsigned, a negative count becomes a huge one: -1 gives 4294967295, which the
        // length test below refuses with a 64-bit size_t. Three points need 36 + 4 + 48 = 88
        // bytes.
        const auto count = std::size_t(std::uint32_t(Int32At(content, kBoxEnd)));
        if (content.size() < kBoxEnd + 4 + 16 * count) return nullptr;
        auto multipoint = std::make_unique<OGRMultiPoint>();
        for (const OGRRawPoint& point : PointsAt(content, kBoxEnd + 4, 0, count))
            multipoint->addGeometryDirectly(new OGRPoint(point.x, point.y));
        return multipoint;
    }
    if (type != kLine && type != kPolygon) return nullptr;
    if (content.size() < kBoxEnd + 8) return nullptr;
    const auto parts = std::size_t(std::uint32_t(Int32At(content, kBoxEnd)));
    const auto count = std::size_t(std::uint32_t(Int32At(content, kBoxEnd + 4)));
    const std::size_t starts = kBoxEnd + 8;
    // With two parts and five points the starts lie at 44 and the points at 52, and the content
    // needs 52 + 80 = 132 bytes.
    const std::size_t points = starts + 4 * parts;
    if (parts == 0 || content.size() < points + 16 * count) return nullptr;
    // The part starts were checked to begin at 0 and rise; kept in range here.
    const auto partRange = [&](std::size_t part) {
        // A part ends where the next begins, the last at count: starts 0 and 3 of five points give
        // [0, 3) and [3, 5). Starts 4 and 2 would make the first part the empty [4, 4), not a
        // negative length.
        const auto begin = std::size_t(std::uint32_t(Int32At(content, starts + 4 * part)));
        const std::size_t end =
            part + 1 == parts ? count
                              : std::size_t(std::uint32_t(Int32At(content, starts + 4 * part + 4)));
        return std::pair{std::min(begin, count), std::min(std::max(begin, end), count)};
    };
    if (type == kPolygon) {
        // An empty ring has to be refused before front() and back() are read.
        if (parts != 1 || count == 0) return nullptr;
        const std::vector<OGRRawPoint>& ring = PointsAt(content, points, 0, count);
        // Compared exactly; a NaN in either end point also counts as open.
        if (ring.front().x != ring.back().x || ring.front().y != ring.back().y) return nullptr;
        auto linear = std::make_unique<OGRLinearRing>();
        linear->setPoints(int(count), ring.data());
        auto polygon = std::make_unique<OGRPolygon>();
        polygon->addRingDirectly(linear.release());
        return polygon;
    }
    const auto line = [&](std::size_t part) {
        const auto [begin, end] = partRange(part);
        auto made = std::make_unique<OGRLineString>();
        // setPoints copies the points, so the next part may reuse the thread's buffer.
        made->setPoints(int(end - begin), PointsAt(content, points, begin, end - begin).data());
        return made;
    };
    if (parts == 1) return line(0);
    auto lines = std::make_unique<OGRMultiLineString>();
    for (std::size_t part = 0; part < parts; ++part)
        lines->addGeometryDirectly(line(part).release());
    return lines;
}

ShapefileCheck CheckShapefileLayer(GDALDataset& dataset, OGRLayer& layer, const QString& label,
                                   const OGRCoordinateTransformation* transformation,
                                   const check::CheckGrid& grid, int worstCount,
                                   const std::function<bool(double)>& share,
                                   check::CheckTally& tally) {
    const unsigned threads = UsableCpus();
    const std::vector<Transformation> copies = Copies(transformation, threads, label);
    std::deque<OGRGeometryFactory::TransformWithOptionsCache> caches(threads);
    // Copies, caches and tallies are all indexed by worker number, so the visitor shares none of
    // them between workers and takes no lock.
    std::vector<check::CheckTally> tallies(threads, check::CheckTally(grid, worstCount));
    const ShapefileRecordVisitor visit = [&](unsigned worker, std::int64_t feature, Bytes content) {
        const std::unique_ptr<OGRGeometry> geometry = PlainShapefileGeometry(content);
        // The workers' tallies may already hold other records by now, which is why none is merged
        // before the outcome is known.
        if (!geometry) return false;
        if (copies[worker]) {
            const GdalErrorCapture quiet;  // a refused vertex is told once, as a failure
            CheckOne(*geometry, copies[worker].get(), caches[worker], grid, label, feature,
                     tallies[worker]);
        } else {
            CheckOne(*geometry, nullptr, caches[worker], grid, label, feature, tallies[worker]);
        }
        return true;
    };
    const ShapefileRecords records =
        VisitLayerShapefileRecords(dataset, layer, threads, visit, share);
    switch (records.outcome) {
        case ShapefileRecords::Outcome::Cancelled:
            return ShapefileCheck::Cancelled;
        case ShapefileRecords::Outcome::Found:
        case ShapefileRecords::Outcome::NoShapes:
            for (check::CheckTally& part : tallies) tally.merge(std::move(part));
            return ShapefileCheck::Done;
        case ShapefileRecords::Outcome::NotFinite:
        case ShapefileRecords::Outcome::Inconsistent:
            // The workers' tallies are dropped unmerged, so the caller can read the whole layer
            // through GDAL without counting a feature twice.
            break;
    }
    return ShapefileCheck::NotTaken;
}

}  // namespace tarvik::catalog
