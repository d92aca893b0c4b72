#include "import/check_read/geojson_check_read.h"

#include <ogr_api.h>
#include <ogr_geometry.h>

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_name_bytes.h"
#include "base/parallel/chunked_read.h"
#include "import/catalog/formats.h"
#include "import/check_read/feature_checking.h"
#include "import/check_read/geojson_feature_text.h"
#include "import/failure/catalog_failure.h"
#include "import/gdal/gdal_error_capture.h"
#include "import/geojson/geojson_extent.h"
#include "import/geojson/padded_text.h"
#include "import/geojson/plain_geometry.h"
#include "import/geojson/structural_scan.h"

namespace tarvik::catalog {
namespace {

// The share of the progress bar for the extent reader's pass, which judges
// the whole file before a feature is checked.
constexpr double kJudgeShare = 0.15;
constexpr std::size_t kChunksPerThread = 8;
constexpr std::size_t kPadding = 64;  // nothing here reads past a text's end
constexpr std::size_t kLeastChunk = std::size_t{1} << 20;
constexpr std::size_t kLargestChunk = std::size_t{16} << 20;

// A stretch of the features array and the text's state where it begins.
struct Stretch {
    std::size_t begin = 0;
    std::size_t end = 0;
    TextState state;
};

// Calls `visit(offset)` for each feature that begins in the stretch, in order.
template <class Visit>
void EachFeatureStart(PaddedText& text, const Stretch& stretch, Visit&& visit) {
    TextState state = stretch.state;
    for (std::size_t at = stretch.begin; at < stretch.end;) {
        const ElementStart start = FindElementStart(text, at, stretch.end, state);
        if (start.kind != ElementStart::Kind::Object || !visit(start.offset)) return;
        at = start.offset + 1;
        state = TextState{false, false, 2};  // inside the feature
    }
}

// Past the '}' of the feature that begins at `begin`, found by its
// brackets; `close` is the array's ']'.
std::size_t FeatureEnd(PaddedText& text, std::size_t begin, std::size_t close) {
    const ElementStart next =
        FindElementStart(text, begin + 1, close + 1, TextState{false, false, 2});
    std::size_t end = next.kind == ElementStart::Kind::None ? close : next.offset;
    while (end > begin && text.at(end - 1) != '}') --end;
    return end;
}

// Reads each feature that begins in the stretch, in order, into `feature`
// and calls `visit()`, until it returns false. Between features there is
// only white space and commas, as the extent reader found.
template <class Visit>
void EachFeature(PaddedText& text, const Stretch& stretch, std::size_t close, FeatureText& feature,
                 Visit&& visit) {
    const ElementStart start = FindElementStart(text, stretch.begin, stretch.end, stretch.state);
    if (start.kind != ElementStart::Kind::Object) return;
    for (std::size_t at = start.offset; at < stretch.end;) {
        // Most features lie inside the window; the others are read again
        // whole.
        ReadFeatureText(text.from(at), feature);
        if (feature.status == FeatureText::Status::Incomplete) {
            const std::size_t end = FeatureEnd(text, at, close);
            ReadFeatureText(std::string_view(text.span(at, end), end - at), feature);
            if (feature.status == FeatureText::Status::Incomplete)
                feature.status = FeatureText::Status::NotJudged;
        }
        if (!visit()) return;
        at += feature.length;
        const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
        while (at < close && isSpace(text.at(at))) ++at;
        if (at >= close) return;  // the last feature
        ++at;                     // its comma
        while (at < close && isSpace(text.at(at))) ++at;
    }
}

// A line or ring of the positions [begin, end).
template <class Line>
std::unique_ptr<Line> MakeLine(const PlainPositions& plain, std::size_t begin, std::size_t end) {
    auto line = std::make_unique<Line>();
    line->setNumPoints(int(end - begin), FALSE);
    for (std::size_t i = begin; i < end; ++i)
        line->setPoint(int(i - begin), plain.xy[2 * i], plain.xy[2 * i + 1]);
    return line;
}

// A polygon of the rings [from, to), each ending where `ringEnds` says.
std::unique_ptr<OGRPolygon> MakePolygon(const PlainPositions& plain,
                                        const std::vector<std::size_t>& ringEnds, std::size_t from,
                                        std::size_t to) {
    auto polygon = std::make_unique<OGRPolygon>();
    for (std::size_t ring = from; ring < to; ++ring) {
        const std::size_t begin = ring == 0 ? 0 : ringEnds[ring - 1];
        polygon->addRingDirectly(MakeLine<OGRLinearRing>(plain, begin, ringEnds[ring]).release());
    }
    return polygon;
}

// The geometry GDAL's GeoJSON reader makes of a plain geometry, built from
// the positions as read where no array is empty; GDAL's own reader makes
// the rest. The tests hold the two to the same geometries.
std::unique_ptr<OGRGeometry> BuildGeometry(const FeatureText& geometry) {
    const PlainPositions& plain = geometry.positions;
    if (plain.hasEmptyArray) {
        return std::unique_ptr<OGRGeometry>(OGRGeometry::FromHandle(
            OGR_G_CreateGeometryFromJson(std::string(geometry.geometryText).c_str())));
    }
    const std::size_t positions = plain.xy.size() / 2;
    switch (plain.level) {
        case 0:
            return std::make_unique<OGRPoint>(plain.xy[0], plain.xy[1]);
        case 1: {
            if (!IsMultiPointType(plain.type)) return MakeLine<OGRLineString>(plain, 0, positions);
            auto points = std::make_unique<OGRMultiPoint>();
            for (std::size_t i = 0; i < positions; ++i)
                points->addGeometryDirectly(new OGRPoint(plain.xy[2 * i], plain.xy[2 * i + 1]));
            return points;
        }
        case 2: {
            const std::vector<std::size_t>& ends = plain.ends[1];
            if (SameIgnoringCase(plain.type, "Polygon"))
                return MakePolygon(plain, ends, 0, ends.size());
            auto lines = std::make_unique<OGRMultiLineString>();
            for (std::size_t line = 0; line < ends.size(); ++line) {
                const std::size_t begin = line == 0 ? 0 : ends[line - 1];
                lines->addGeometryDirectly(
                    MakeLine<OGRLineString>(plain, begin, ends[line]).release());
            }
            return lines;
        }
        default: {
            const std::vector<std::size_t>& polygonEnds = plain.ends[1];
            auto polygons = std::make_unique<OGRMultiPolygon>();
            for (std::size_t polygon = 0; polygon < polygonEnds.size(); ++polygon) {
                const std::size_t from = polygon == 0 ? 0 : polygonEnds[polygon - 1];
                polygons->addGeometryDirectly(
                    MakePolygon(plain, plain.ends[2], from, polygonEnds[polygon]).release());
            }
            return polygons;
        }
    }
}

}  // namespace

GeoJsonCheck CheckGeoJsonFile(const QString& path, const QString& label,
                              const check::CheckGrid& grid, int worstCount, ProgressPacer& pacer,
                              check::CheckTally& tally) {
    // A text sequence has no features array: GDAL numbers its records.
    const Format* format = FormatOfName(QFileInfo(path).fileName(), false);
    if (format == nullptr || format->extent != ExtentMethod::GeoJsonText)
        return GeoJsonCheck::LeftToGdal;
    const std::string file = EncodeFileName(path).toStdString();
    const GeoJsonExtentResult judged =
        ReadGeoJsonExtent(file, [&](double share) { return pacer.report(kJudgeShare * share); });
    if (judged.status == GeoJsonExtentResult::Status::Cancelled) return GeoJsonCheck::Cancelled;
    if (judged.status != GeoJsonExtentResult::Status::Extent || judged.featuresEnd == 0)
        return GeoJsonCheck::LeftToGdal;
    PaddedText text(file, kPadding);
    if (!text.isOpen() || text.size() < judged.featuresEnd) return GeoJsonCheck::LeftToGdal;
    const std::size_t first = judged.featuresBegin + 1;
    const std::size_t close = judged.featuresEnd - 1;  // the array's ']'

    std::atomic<std::size_t> bytesDone{0};
    const std::size_t bytes = close - first;
    ChunkedRead read(ChunkOptions{
        0, [&] {
            const double done = bytes == 0 ? 1.0 : double(bytesDone.load()) / double(3 * bytes);
            return pacer.report(kJudgeShare + (1 - kJudgeShare) * std::min(done, 1.0));
        }});
    const unsigned threads = read.threads();
    const std::size_t chunkBytes =
        std::clamp<std::size_t>(bytes / (threads * kChunksPerThread), kLeastChunk, kLargestChunk);
    std::vector<Stretch> stretches;
    for (std::size_t at = first; at < close; at += chunkBytes)
        stretches.push_back({at, std::min(at + chunkBytes, close), {}});
    if (stretches.empty()) return GeoJsonCheck::LeftToGdal;
    std::vector<std::unique_ptr<PaddedText>> texts;
    for (unsigned i = 0; i < threads; ++i) {
        texts.push_back(text.sibling());
        if (!texts.back()) return GeoJsonCheck::LeftToGdal;
    }
    const auto outcomeOf = [&](ChunkOutcome outcome) {
        if (outcome == ChunkOutcome::Failed) {
            try {
                std::rethrow_exception(read.failure());
            } catch (const TextReadFailure& failure) {
                RaiseCannotRead(label, QString::fromStdString(failure.what()));
            }
        }
        return outcome;
    };

    // The state where each stretch begins, from each one's effect on it.
    std::vector<StretchSummary> summaries(stretches.size());
    std::vector<char> escapedFirst(stretches.size(), 0);
    ChunkOutcome outcome = outcomeOf(read.run(stretches.size(), [&](std::size_t chunk, unsigned t) {
        const Stretch& stretch = stretches[chunk];
        bool known = true;
        escapedFirst[chunk] = chunk > 0 && EscapedAt(*texts[t], stretch.begin, first, known);
        if (!known) read.stop();
        summaries[chunk] =
            SummarizeStretch(*texts[t], stretch.begin, stretch.end, escapedFirst[chunk] != 0);
        bytesDone += stretch.end - stretch.begin;
    }));
    if (outcome != ChunkOutcome::Done)
        return outcome == ChunkOutcome::Cancelled ? GeoJsonCheck::Cancelled
                                                  : GeoJsonCheck::LeftToGdal;
    TextState state;
    state.depth = 1;  // inside the array
    for (std::size_t chunk = 0; chunk < stretches.size(); ++chunk) {
        stretches[chunk].state = state;
        stretches[chunk].state.escaped = escapedFirst[chunk] != 0;
        state = After(state, summaries[chunk]);
    }

    // GDAL numbers the features from 0 in the order of the array.
    std::vector<long long> firstIds(stretches.size() + 1, 0);
    outcome = outcomeOf(read.run(stretches.size(), [&](std::size_t chunk, unsigned t) {
        long long count = 0;
        EachFeatureStart(*texts[t], stretches[chunk], [&](std::size_t) {
            ++count;
            return true;
        });
        firstIds[chunk + 1] = count;
        bytesDone += stretches[chunk].end - stretches[chunk].begin;
    }));
    if (outcome != ChunkOutcome::Done)
        return outcome == ChunkOutcome::Cancelled ? GeoJsonCheck::Cancelled
                                                  : GeoJsonCheck::LeftToGdal;
    for (std::size_t chunk = 0; chunk < stretches.size(); ++chunk)
        firstIds[chunk + 1] += firstIds[chunk];

    std::vector<FeatureText> features(threads);
    // GDAL takes the features' own ids only where each is unique; ids that
    // count up by one from the first feature's are, and any others are left
    // to GDAL, which reads them one after another.
    FeatureId firstId;
    bool firstJudged = false;
    EachFeature(text, stretches.front(), close, features[0], [&] {
        firstJudged = features[0].status != FeatureText::Status::NotJudged;
        firstId = features[0].id;
        return false;
    });
    if (!firstJudged) return GeoJsonCheck::LeftToGdal;
    std::vector<check::CheckTally> tallies(threads, check::CheckTally(grid, worstCount));
    std::atomic<bool> notJudged{false};
    outcome = outcomeOf(read.run(stretches.size(), [&](std::size_t chunk, unsigned t) {
        const GdalErrorCapture quiet;  // a geometry GDAL refuses is left to GDAL's own reading
        const OGRGeometryFactory::TransformWithOptionsCache cache;
        long long index = firstIds[chunk];
        const FeatureText& feature = features[t];
        const auto leave = [&] {
            notJudged = true;
            read.stop();
            return false;
        };
        EachFeature(*texts[t], stretches[chunk], close, features[t], [&] {
            if (read.stopped()) return false;
            const long long id = firstId.source == IdSource::None ? index : firstId.value + index;
            ++index;
            if (feature.status == FeatureText::Status::NotJudged ||
                feature.id.source != firstId.source ||
                (feature.id.source != IdSource::None && feature.id.value != id))
                return leave();
            if (feature.status == FeatureText::Status::NoGeometry) return true;
            const std::unique_ptr<OGRGeometry> geometry = BuildGeometry(feature);
            // GDAL's reader makes nothing of some empty arrays, as its
            // driver does, and refuses others, as its driver does not.
            if (!geometry) return quiet.failed() ? leave() : true;
            if (!geometry->IsEmpty())
                CheckOne(*geometry, nullptr, cache, grid, label, GIntBig(id), tallies[t]);
            return true;
        });
        bytesDone += stretches[chunk].end - stretches[chunk].begin;
    }));
    if (outcome == ChunkOutcome::Cancelled) return GeoJsonCheck::Cancelled;
    if (outcome != ChunkOutcome::Done || notJudged) return GeoJsonCheck::LeftToGdal;
    for (check::CheckTally& own : tallies) tally.merge(std::move(own));
    return GeoJsonCheck::Checked;
}

}  // namespace tarvik::catalog
