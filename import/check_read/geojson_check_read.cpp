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
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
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

// Past the '}' of the feature that begins at `begin`; `close` is the
// array's ']'. The text between features is only white space and commas,
// as the extent reader found.
std::size_t FeatureEnd(PaddedText& text, std::size_t begin, std::size_t close) {
    const ElementStart next = FindElementStart(text, begin + 1, close + 1, TextState{false, false, 2});
    std::size_t end = next.kind == ElementStart::Kind::None ? close : next.offset;
    while (end > begin && text.at(end - 1) != '}') --end;
    return end;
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
    while (!token.empty() && (token.back() == ' ' || token.back() == '\n' ||
                              token.back() == '\r' || token.back() == '\t'))
        token.remove_suffix(1);
    if (token.empty() || token.size() > 18 || (token[0] == '0' && token.size() > 1)) return false;
    number = 0;
    for (const char c : token) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    return true;
}

// One feature's text, with `padding` readable bytes after it. Its geometry,
// when plain JSON, is copied into `geometry`, and its id, when a whole
// number, into `id`; anything that makes GDAL read the feature another way
// (an id of another form, a member name in another case, a geometry that is
// not plain) is not judged here.
FeatureRead ReadFeature(simdjson::ondemand::parser& parser, const char* data, std::size_t size,
                        std::string& geometry, FeatureId& id) {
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
            PlanarBounds unused;
            const std::size_t length = ReadPlainGeometry(rest, unused);
            if (length == 0) return FeatureRead::NotJudged;
            geometry.assign(token.data(), length);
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
    return hasGeometry && !geometry.empty() ? FeatureRead::Geometry : FeatureRead::NoGeometry;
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
    ChunkedRead read(ChunkOptions{0, [&] {
                                      const double done = bytes == 0 ? 1.0
                                                                     : double(bytesDone.load()) /
                                                                           double(3 * bytes);
                                      return pacer.report(kJudgeShare +
                                                          (1 - kJudgeShare) * std::min(done, 1.0));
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
        return outcome == ChunkOutcome::Cancelled ? GeoJsonCheck::Cancelled : GeoJsonCheck::LeftToGdal;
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
        return outcome == ChunkOutcome::Cancelled ? GeoJsonCheck::Cancelled : GeoJsonCheck::LeftToGdal;
    for (std::size_t chunk = 0; chunk < stretches.size(); ++chunk)
        firstIds[chunk + 1] += firstIds[chunk];

    std::vector<simdjson::ondemand::parser> parsers(threads);
    std::vector<std::string> geometryTexts(threads);
    // GDAL takes the features' own ids only where each is unique; ids that
    // count up by one from the first feature's are, and any others are left
    // to GDAL, which reads them one after another.
    FeatureId firstId;
    const ElementStart firstFeature = FindElementStart(text, first, close + 1, TextState{false, false, 1});
    if (firstFeature.kind != ElementStart::Kind::Object) return GeoJsonCheck::LeftToGdal;
    {
        const std::size_t end = FeatureEnd(text, firstFeature.offset, close);
        if (ReadFeature(parsers[0], text.span(firstFeature.offset, end), end - firstFeature.offset,
                        geometryTexts[0], firstId) == FeatureRead::NotJudged)
            return GeoJsonCheck::LeftToGdal;
    }
    std::vector<check::CheckTally> tallies(threads, check::CheckTally(grid, worstCount));
    std::atomic<bool> notJudged{false};
    outcome = outcomeOf(read.run(stretches.size(), [&](std::size_t chunk, unsigned t) {
        PaddedText& own = *texts[t];
        const GdalErrorCapture quiet;  // a geometry GDAL refuses is left to GDAL's own reading
        long long fid = firstIds[chunk];
        EachFeatureStart(own, stretches[chunk], [&](std::size_t begin) {
            if (read.stopped()) return false;
            const std::size_t end = FeatureEnd(own, begin, close);
            std::string& geometryText = geometryTexts[t];
            geometryText.clear();
            FeatureId featureId;
            const FeatureRead feature = ReadFeature(parsers[t], own.span(begin, end), end - begin,
                                                    geometryText, featureId);
            const long long index = fid++;
            const long long id = firstId.source == IdSource::None ? index : firstId.value + index;
            if (feature == FeatureRead::NotJudged || featureId.source != firstId.source ||
                (featureId.source != IdSource::None && featureId.value != id)) {
                notJudged = true;
                read.stop();
                return false;
            }
            if (feature == FeatureRead::NoGeometry) return true;
            const std::unique_ptr<OGRGeometry> geometry(
                OGRGeometry::FromHandle(OGR_G_CreateGeometryFromJson(geometryText.c_str())));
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
