#include "import/check_read/geojson_check_read.h"

#include <ogr_api.h>
#include <ogr_geometry.h>
#include <simdjson.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/file_name_bytes.h"
#include "base/parallel/chunked_read.h"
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
constexpr std::size_t kLeastChunk = std::size_t{1} << 20;
constexpr std::size_t kLargestChunk = std::size_t{16} << 20;

// ASCII only, as GDAL compares member names.
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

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

// Calls `visit(begin, end)` for each feature that begins in the stretch,
// in order, with its text [begin, end); `close` is the array's ']'. The
// text between features is only white space and commas, as the extent
// reader found.
template <class Visit>
void EachFeature(PaddedText& text, const Stretch& stretch, std::size_t close, Visit&& visit) {
    ElementStart start = FindElementStart(text, stretch.begin, stretch.end, stretch.state);
    while (start.kind == ElementStart::Kind::Object && start.offset < stretch.end) {
        const ElementStart next =
            FindElementStart(text, start.offset + 1, close + 1, TextState{false, false, 2});
        std::size_t end = next.kind == ElementStart::Kind::None ? close : next.offset;
        while (end > start.offset && text.at(end - 1) != '}') --end;
        if (!visit(start.offset, end)) return;
        start = next;
    }
}

enum class FeatureRead { Geometry, NoGeometry, NotJudged };

// Where a feature's id comes from: GDAL takes a whole number of the
// feature's "id", or of its properties' "id", as the feature id.
enum class IdSource { None, Feature, Properties };

struct FeatureId {
    IdSource source = IdSource::None;
    long long value = 0;
};

// A JSON integer of at most 18 digits, not negative: one that GDAL takes as
// it is for a feature id.
bool ReadWholeNumber(simdjson::ondemand::value value, long long& number) {
    std::string_view token = value.raw_json_token();
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n' || token.back() == '\r' ||
                              token.back() == '\t'))
        token.remove_suffix(1);
    if (token.empty() || token.size() > 18 || (token[0] == '0' && token.size() > 1)) return false;
    number = 0;
    for (const char c : token) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    return true;
}

// A feature's plain geometry: its text and its positions as read.
struct PlainGeometryText {
    std::string_view text;
    PlainPositions positions;
};

// One feature's text, with `padding` readable bytes after it. Its geometry,
// when plain JSON, is read into `geometry`, and its id, when a whole
// number, into `id`; anything that makes GDAL read the feature another way
// (an id of another form, a member name in another case, a geometry that is
// not plain) is not judged here.
FeatureRead ReadFeature(simdjson::ondemand::parser& parser, const char* data, std::size_t size,
                        PlainGeometryText& geometry, FeatureId& id) {
    simdjson::ondemand::document document;
    simdjson::ondemand::object feature;
    if (parser.iterate(simdjson::padded_string_view(data, size, size + simdjson::SIMDJSON_PADDING))
                .get(document) != simdjson::SUCCESS ||
        document.get_object().get(feature) != simdjson::SUCCESS)
        return FeatureRead::NotJudged;
    id = FeatureId{};
    bool typed = false;
    bool hasGeometry = false;
    bool hasProperties = false;
    for (auto field : feature) {
        std::string_view key;
        simdjson::ondemand::value value;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS ||
            field.value().get(value) != simdjson::SUCCESS)
            return FeatureRead::NotJudged;
        if (key == "type") {
            std::string_view type;
            if (typed || value.get_string().get(type) != simdjson::SUCCESS || type != "Feature")
                return FeatureRead::NotJudged;
            typed = true;
        } else if (key == "geometry") {
            if (hasGeometry) return FeatureRead::NotJudged;
            hasGeometry = true;
            const std::string_view token = value.raw_json_token();
            if (token.substr(0, 4) == "null") continue;
            const std::string_view rest(token.data(), std::size_t(data + size - token.data()));
            const std::size_t length = ReadPlainGeometry(rest, geometry.positions);
            if (length == 0) return FeatureRead::NotJudged;
            geometry.text = rest.substr(0, length);
        } else if (key == "id") {
            if (id.source != IdSource::None || !ReadWholeNumber(value, id.value))
                return FeatureRead::NotJudged;
            id.source = IdSource::Feature;
        } else if (key == "properties") {
            if (hasProperties) return FeatureRead::NotJudged;
            hasProperties = true;
            if (value.raw_json_token().substr(0, 4) == "null") continue;
            simdjson::ondemand::object properties;
            if (value.get_object().get(properties) != simdjson::SUCCESS)
                return FeatureRead::NotJudged;
            for (auto property : properties) {
                std::string_view name;
                simdjson::ondemand::value member;
                if (property.unescaped_key().get(name) != simdjson::SUCCESS ||
                    property.value().get(member) != simdjson::SUCCESS)
                    return FeatureRead::NotJudged;
                if (name == "id") {
                    if (id.source != IdSource::None || !ReadWholeNumber(member, id.value))
                        return FeatureRead::NotJudged;
                    id.source = IdSource::Properties;
                } else if (SameIgnoringCase(name, "id") || name == "_id") {
                    return FeatureRead::NotJudged;
                }
            }
        } else if (SameIgnoringCase(key, "id") || SameIgnoringCase(key, "type") ||
                   SameIgnoringCase(key, "geometry") || SameIgnoringCase(key, "properties")) {
            return FeatureRead::NotJudged;
        }
    }
    if (!typed) return FeatureRead::NotJudged;
    return !geometry.text.empty() ? FeatureRead::Geometry : FeatureRead::NoGeometry;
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

// The rings of parts [from, to) of a polygon's level, from ring `ring` on.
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
std::unique_ptr<OGRGeometry> BuildGeometry(const PlainGeometryText& geometry) {
    const PlainPositions& plain = geometry.positions;
    if (plain.hasEmptyArray) {
        return std::unique_ptr<OGRGeometry>(OGRGeometry::FromHandle(
            OGR_G_CreateGeometryFromJson(std::string(geometry.text).c_str())));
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

void CheckGeometry(const OGRGeometry& geometry, const check::CheckGrid& grid, const QString& label,
                   long long fid, check::CheckTally& tally) {
    check::FeatureCheck result = check::CheckFeature(geometry, grid, false);
    if (tally.wouldKeep(result)) result = check::CheckFeature(geometry, grid, true);
    tally.add(label, fid, std::move(result));
}

}  // namespace

GeoJsonCheck CheckGeoJsonFile(const QString& path, const QString& label,
                              const check::CheckGrid& grid, int worstCount, ProgressPacer& pacer,
                              check::CheckTally& tally) {
    const std::string file = EncodeFileName(path).toStdString();
    const GeoJsonExtentResult judged =
        ReadGeoJsonExtent(file, [&](double share) { return pacer.report(kJudgeShare * share); });
    if (judged.status == GeoJsonExtentResult::Status::Cancelled) return GeoJsonCheck::Cancelled;
    if (judged.status != GeoJsonExtentResult::Status::Extent || judged.featuresEnd == 0)
        return GeoJsonCheck::LeftToGdal;
    PaddedText text(file, simdjson::SIMDJSON_PADDING);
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

    std::vector<simdjson::ondemand::parser> parsers(threads);
    std::vector<PlainGeometryText> geometryTexts(threads);
    // GDAL takes the features' own ids only where each is unique; ids that
    // count up by one from the first feature's are, and any others are left
    // to GDAL, which reads them one after another.
    FeatureId firstId;
    bool firstJudged = false;
    EachFeature(text, stretches.front(), close, [&](std::size_t begin, std::size_t end) {
        firstJudged = ReadFeature(parsers[0], text.span(begin, end), end - begin, geometryTexts[0],
                                  firstId) != FeatureRead::NotJudged;
        return false;
    });
    if (!firstJudged) return GeoJsonCheck::LeftToGdal;
    std::vector<check::CheckTally> tallies(threads, check::CheckTally(grid, worstCount));
    std::atomic<bool> notJudged{false};
    outcome = outcomeOf(read.run(stretches.size(), [&](std::size_t chunk, unsigned t) {
        PaddedText& own = *texts[t];
        const GdalErrorCapture quiet;  // a geometry GDAL refuses is left to GDAL's own reading
        long long fid = firstIds[chunk];
        EachFeature(own, stretches[chunk], close, [&](std::size_t begin, std::size_t end) {
            if (read.stopped()) return false;
            PlainGeometryText& geometryText = geometryTexts[t];
            geometryText.text = {};
            FeatureId featureId;
            const FeatureRead feature =
                ReadFeature(parsers[t], own.span(begin, end), end - begin, geometryText, featureId);
            const long long index = fid++;
            const long long id = firstId.source == IdSource::None ? index : firstId.value + index;
            if (feature == FeatureRead::NotJudged || featureId.source != firstId.source ||
                (featureId.source != IdSource::None && featureId.value != id)) {
                notJudged = true;
                read.stop();
                return false;
            }
            if (feature == FeatureRead::NoGeometry) return true;
            const std::unique_ptr<OGRGeometry> geometry = BuildGeometry(geometryText);
            // GDAL's reader makes nothing of some empty arrays, as its
            // driver does, and refuses others, as its driver does not.
            if (!geometry && !quiet.failed()) return true;
            if (!geometry) {
                notJudged = true;
                read.stop();
                return false;
            }
            if (!geometry->IsEmpty()) CheckGeometry(*geometry, grid, label, id, tallies[t]);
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
