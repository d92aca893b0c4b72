#include "import/csv/csv_text_extent.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "base/parallel/chunked_read.h"
#include "import/csv/decimal_text.h"
#include "import/geojson/padded_text.h"

namespace tarvik::csv {
namespace {

using Outcome = CsvTextExtent::Outcome;

// Parts of the text per thread, so that threads that finish early take more.
constexpr std::size_t kPartsPerThread = 8;
constexpr std::size_t kMinPartBytes = std::size_t(1) << 20;
// Progress is added up, and Cancel heard, after about this many bytes.
constexpr std::size_t kPaceBytes = std::size_t(1) << 20;

bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// The double quotes in [begin, end), and whether a NUL byte is among the
// bytes: GDAL's lines are C strings, which a NUL would cut short.
struct QuoteCount {
    std::size_t quotes = 0;
    bool nul = false;
};

QuoteCount CountQuotes(const char* begin, const char* end) {
    QuoteCount count;
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i zero = _mm_setzero_si128();
    __m128i nul = zero;
    const char* p = begin;
    while (end - p >= 16) {
        // Per-byte counters, each 0xFF per match subtracted, summed before
        // any of them can wrap.
        __m128i counters = zero;
        for (int block = 0; block < 255 && end - p >= 16; ++block, p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, quote));
            nul = _mm_or_si128(nul, _mm_cmpeq_epi8(bytes, zero));
        }
        const __m128i sums = _mm_sad_epu8(counters, zero);
        count.quotes += std::size_t(_mm_cvtsi128_si32(sums)) +
                        std::size_t(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
    count.nul = _mm_movemask_epi8(nul) != 0;
    for (; p < end; ++p) {
        count.quotes += *p == '"';
        count.nul |= *p == '\0';
    }
    return count;
}

// One field of a record: its content (inside the quotes when quoted).
struct Field {
    std::string_view content;
    bool escapedQuote = false;  // holds "" for a quote
};

// Splits records in the plain form, field by field, as GDAL's splitter
// does for that form.
class RecordSplitter {
  public:
    RecordSplitter(std::string_view text, char separator)
        : begin_(text.data()), end_(text.data() + text.size()), separator_(separator) {}

    // The field at `p`, and `p` moved to its terminator; false when it is
    // not quoted whole or not at all.
    bool field(const char*& p, Field& field) const {
        if (p < end_ && *p == '"') {
            const char* start = p + 1;
            const char* q = start;
            for (;;) {
                q = static_cast<const char*>(std::memchr(q, '"', std::size_t(end_ - q)));
                if (q == nullptr) return false;  // GDAL joins lines up to the end
                if (q + 1 < end_ && q[1] == '"') {
                    field.escapedQuote = true;
                    q += 2;
                    continue;
                }
                break;
            }
            field.content = {start, std::size_t(q - start)};
            p = q + 1;
            return true;
        }
        const char* start = p;
        while (p < end_ && *p != separator_ && !IsLineEnd(*p)) {
            if (*p == '"') return false;  // a quote inside: GDAL's own rules
            ++p;
        }
        field.content = {start, std::size_t(p - start)};
        return true;
    }

    // After a field: the separator, moving `p` past it.
    bool separator(const char*& p) const {
        if (p == end_ || *p != separator_) return false;
        ++p;
        return true;
    }

    // After the last field: the record's end, moving `p` to the next
    // record; a lone CR, or a line end at the text's end that starts a
    // blank line, is not the plain form.
    bool recordEnd(const char*& p) const {
        if (p == end_) return true;
        if (*p == '\r') ++p;
        if (p == end_ || *p != '\n') return false;
        ++p;
        return p == end_ || !IsLineEnd(*p);
    }

    bool atLineEnd(const char* p) const { return p == end_ || IsLineEnd(*p); }

    const char* begin() const { return begin_; }
    const char* end() const { return end_; }

  private:
    const char* begin_;
    const char* end_;
    char separator_;
};

// GDAL's separator detection on the first line: the first of comma,
// semicolon and tab outside quotes, a comma when they are mixed.
std::optional<char> DetectSeparator(std::string_view line) {
    char found = '\0';
    bool space = false, inString = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (!inString && (c == ',' || c == ';' || c == '\t')) {
            if (found == '\0') {
                found = c;
            } else if (found != c) {
                found = ',';
                break;
            }
        } else if (!inString && c == ' ') {
            space = true;
        } else if (c == '"') {
            if (!inString || i + 1 == line.size() || line[i + 1] != '"')
                inString = !inString;
            else
                ++i;
        }
    }
    // Spaces as separator, and a tab beside another separator (which GDAL
    // settles by reading the next line), are GDAL's to judge.
    if (found == '\0' && space) return std::nullopt;
    if (found == '\0') found = ',';
    if (found != '\t' && line.find('\t') != std::string_view::npos) return std::nullopt;
    return found;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

// The one column whose name is among `names`; npos when none, and
// `several` set when more than one is.
std::size_t OneColumn(const CsvHeader& header, const std::vector<std::string>& names,
                      bool& several) {
    std::size_t found = std::string::npos;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const bool listed = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return SameName(header.fields[i], name);
        });
        if (!listed) continue;
        if (found != std::string::npos) several = true;
        found = i;
    }
    return found;
}

// What one part of the records adds.
struct Part {
    Outcome outcome = Outcome::NoGeometries;
    VertexBounds bounds;
};

// One record's fields of interest, as split.
struct RecordFields {
    Field wkt, x, y;
    // A quoted geometry read while it was split: its bounds, kept apart
    // until the record is known to be whole.
    bool wktRead = false;
    WktRead wktOutcome = WktRead::Unknown;
    VertexBounds wktBounds;
};

class RecordsReader {
  public:
    RecordsReader(const CsvHeader& header, const CsvGeometryColumns& columns,
                  std::size_t maxLineBytes)
        : separator_(header.separator),
          fields_(header.fields.size()),
          columns_(columns),
          maxLineBytes_(maxLineBytes == 0 ? std::size_t(-1) : maxLineBytes) {}

    // Splits the record at `p` in `window`, moving `p` to the next record;
    // false when it is not in the plain form there, which more of the text
    // after the window may change.
    bool split(const RecordSplitter& window, const char*& p, RecordFields& record) const {
        const char* const start = p;
        for (std::size_t i = 0; i < fields_; ++i) {
            // GDAL leaves the fields after a record's last one unset.
            if (i > 0 && !window.separator(p)) {
                if (!window.atLineEnd(p)) return false;
                break;
            }
            if (columns_.kind == CsvGeometryColumns::Kind::Wkt && i == columns_.wkt &&
                quotedWkt(window, p, record))
                continue;
            Field field;
            if (!window.field(p, field)) return false;
            if (columns_.kind == CsvGeometryColumns::Kind::Wkt) {
                if (i == columns_.wkt) record.wkt = field;
            } else if (i == columns_.x) {
                record.x = field;
            } else if (i == columns_.y) {
                record.y = field;
            }
        }
        return window.recordEnd(p) && std::size_t(p - start) < maxLineBytes_;
    }

    // Adds a whole record's geometry to `part`; false when GDAL would read
    // it another way.
    bool add(const RecordFields& record, Part& part) const {
        if (record.wktRead) {
            if (record.wktOutcome == WktRead::Vertices) {
                part.bounds.merge(record.wktBounds);
                part.outcome = Outcome::Found;
            }
            return true;
        }
        if (columns_.kind == CsvGeometryColumns::Kind::Wkt) return addWkt(record.wkt, part);
        return addPoint(record.x, record.y, part);
    }

    char separator() const { return separator_; }
    std::size_t maxLineBytes() const { return maxLineBytes_; }

  private:
    // The quoted geometry at `p` read in the same pass that finds its
    // closing quote, `p` then moved past it; false, nothing changed, when
    // it is not one the text reads whole, for the field's own split to say.
    static bool quotedWkt(const RecordSplitter& window, const char*& p, RecordFields& record) {
        if (p == window.end() || *p != '"') return false;
        const char* const start = p + 1;
        const char* stop = nullptr;
        const WktRead read = MergeWktBoundsToQuote({start, std::size_t(window.end() - start)},
                                                   record.wktBounds, stop);
        if (read == WktRead::Unknown || stop == window.end() ||
            (stop + 1 < window.end() && stop[1] == '"')) {
            record.wktBounds = {};
            return false;
        }
        record.wkt.content = {start, std::size_t(stop - start)};
        record.wktRead = true;
        record.wktOutcome = read;
        p = stop + 1;
        return true;
    }

    static bool addWkt(const Field& wkt, Part& part) {
        if (wkt.content.empty()) return true;  // no geometry
        if (wkt.escapedQuote) return false;
        switch (MergeWktBounds(wkt.content, part.bounds)) {
            case WktRead::Vertices:
                part.outcome = Outcome::Found;
                return true;
            case WktRead::Empty:
                return true;
            case WktRead::Unknown:
                break;
        }
        return false;
    }

    static bool addPoint(const Field& x, const Field& y, Part& part) {
        // GDAL makes a point only from two values.
        if (x.content.empty() || y.content.empty()) return true;
        if (x.escapedQuote || y.escapedQuote) return false;
        double values[2];
        const Field* fields[2] = {&x, &y};
        for (int i = 0; i < 2; ++i) {
            const std::string_view text = fields[i]->content;
            const char* cursor = text.data();
            const char* end = text.data() + text.size();
            if (!ReadDecimal(cursor, end, values[i]) || cursor != end) return false;
        }
        part.bounds.plane.add(values[0], values[1]);
        part.outcome = Outcome::Found;
        return true;
    }

    char separator_;
    std::size_t fields_;
    CsvGeometryColumns columns_;
    std::size_t maxLineBytes_;
};

// Whether `window` holds a whole record from its start: a line end outside
// quotes and the byte after it, which is all a record's reading looks at.
bool HoldsRecordEnd(std::string_view window) {
    bool inQuotes = false;
    for (std::size_t i = 0; i + 1 < window.size(); ++i) {
        if (window[i] == '"') inQuotes = !inQuotes;
        if (window[i] == '\n' && !inQuotes) return true;
    }
    return false;
}

// One part's reading: [begin, end) of the file, its quotes counted and the
// records that start in it read, on one thread's own window of the file.
class PartReader {
  public:
    PartReader(PaddedText& text, const RecordsReader& records, std::size_t first,
               std::atomic<std::size_t>& done, ChunkedRead& read)
        : text_(text), records_(records), first_(first), done_(done), read_(read) {}

    struct Counted {
        QuoteCount quotes;       // in [begin, end)
        bool oddBefore = false;  // the parity of the quotes before `begin` the read took
        bool read = false;       // to its end: not stopped, cancelled or refused
        Part part;
    };

    // `oddBefore`: the parity of the quotes before `begin` when known.
    // Otherwise the first line end at or after begin - 1 is taken to end a
    // record, and, should the records from there be refused, the other
    // parity; the answer's `oddBefore` says which it took. A refusal under
    // a known parity, or under both, stops the read.
    Counted read(std::size_t begin, std::size_t end, std::optional<bool> oddBefore) {
        Counted counted;
        if (begin == first_) oddBefore = false;
        if (!oddBefore) {
            const std::size_t start = guessedStart(begin, end, counted);
            if (start == kStopped) return counted;
            const Read read = records(begin, start, end, counted);
            if (read != Read::Refused) {
                counted.read = read == Read::Done;
                return counted;
            }
            oddBefore = !counted.oddBefore;
            counted = {};
        }
        const std::size_t start =
            begin == first_ ? begin : knownStart(begin, end, *oddBefore, counted);
        if (start == kStopped) return counted;
        const Read read = records(begin, start, end, counted);
        if (read == Read::Refused) read_.stop();
        counted.read = read == Read::Done;
        return counted;
    }

  private:
    static constexpr std::size_t kStopped = ~std::size_t{0};
    enum class Read { Done, Refused, Stopped };

    // Adds the quotes of [from, upto), bytes of `window`, which starts at `at`.
    static void count(std::string_view window, std::size_t at, std::size_t from, std::size_t upto,
                      QuoteCount& counted) {
        if (upto <= from) return;
        const QuoteCount more =
            CountQuotes(window.data() + (from - at), window.data() + (upto - at));
        counted.quotes += more.quotes;
        counted.nul |= more.nul;
    }

    // The first line end at or after begin - 1: its next byte, and in
    // `counted` the parity before `begin` that puts the line end outside
    // quotes.
    std::size_t guessedStart(std::size_t begin, std::size_t end, Counted& counted) {
        std::size_t at = begin - 1;
        QuoteCount beyond;  // after `end`, up to the line end
        for (;;) {
            const std::string_view window = text_.from(at);
            const void* found = std::memchr(window.data(), '\n', window.size());
            const std::size_t upto =
                found ? at + std::size_t(static_cast<const char*>(found) - window.data())
                      : at + window.size();
            count(window, at, std::max(at, begin), std::min(upto, end), counted.quotes);
            count(window, at, std::max(at, end), upto, beyond);
            if (found != nullptr) {
                counted.oddBefore = ((counted.quotes.quotes + beyond.quotes) & 1) != 0;
                return upto + 1;
            }
            if (upto == text_.size()) return upto;  // no record starts here
            if (read_.stopped()) return kStopped;
            at = upto;
        }
    }

    // GDAL's record start: the first line end at or after begin - 1 with an
    // even number of quotes before it; its next byte.
    std::size_t knownStart(std::size_t begin, std::size_t end, bool oddBefore, Counted& counted) {
        counted.oddBefore = oddBefore;
        std::size_t at = begin - 1;
        bool inQuotes = oddBefore != (text_.at(at) == '"');
        for (;;) {
            const std::string_view window = text_.from(at);
            std::size_t i = 0;
            while (i < window.size() && (window[i] != '\n' || inQuotes)) {
                if (window[i] == '"') inQuotes = !inQuotes;
                ++i;
            }
            count(window, at, std::max(at, begin), std::min(at + i, end), counted.quotes);
            if (i < window.size()) return at + i + 1;
            at += window.size();
            if (at == text_.size()) return at;
            if (read_.stopped()) return kStopped;
        }
    }

    // Reads the records from `start` on while they start before `end`,
    // counting the quotes of [start, end); the part began at `begin`.
    Read records(std::size_t begin, std::size_t start, std::size_t end, Counted& counted) {
        std::size_t pos = start;
        std::size_t paced = begin;
        while (pos < end) {
            const std::size_t windowStart = pos;
            const std::string_view window = text_.from(pos);
            const std::size_t windowEnd = pos + window.size();
            const bool fileEnd = windowEnd == text_.size();
            const RecordSplitter splitter(window, records_.separator());
            const char* p = window.data();
            const std::size_t pace = windowStart + kPaceBytes;
            bool cut = false;
            while (pos < end && pos < pace) {
                RecordFields record;
                const char* next = p;
                const bool plain = records_.split(splitter, next, record);
                if (!fileEnd && (!plain || next == splitter.end())) {
                    // Perhaps cut short by the window's end: read on, unless
                    // the window holds all of the record or more than GDAL's
                    // limit, which settles it.
                    const std::string_view rest(p, std::size_t(splitter.end() - p));
                    if (!plain && (rest.size() > records_.maxLineBytes() || HoldsRecordEnd(rest)))
                        return Read::Refused;
                    cut = true;
                    break;
                }
                if (!plain || !records_.add(record, counted.part)) return Read::Refused;
                p = next;
                pos = windowStart + std::size_t(p - window.data());
            }
            count(window, windowStart, windowStart, std::min(pos, end), counted.quotes);
            if (counted.quotes.nul) return Read::Refused;
            done_ += std::min(pos, end) - paced;
            paced = std::min(pos, end);
            if (!read_.keepGoing()) return Read::Stopped;
            // The record at `pos` runs past the window: a window from it at
            // least twice as long.
            if (cut) text_.span(pos, windowEnd + 1);
        }
        done_ += end - paced;
        return Read::Done;
    }

    PaddedText& text_;
    const RecordsReader& records_;
    const std::size_t first_;
    std::atomic<std::size_t>& done_;
    ChunkedRead& read_;
};

}  // namespace

std::optional<CsvHeader> ReadCsvHeader(std::string_view text) {
    std::size_t start = 0;
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") start = 3;
    const std::size_t lineEnd = text.find_first_of("\r\n", start);
    std::string_view line = text.substr(
        start, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - start);
    if (line.empty() || line.find('\0') != std::string_view::npos) return std::nullopt;
    const std::optional<char> separator = DetectSeparator(line);
    if (!separator) return std::nullopt;
    CsvHeader header;
    header.separator = *separator;
    const RecordSplitter splitter(text, header.separator);
    const char* p = text.data() + start;
    do {
        Field field;
        if (!splitter.field(p, field) || field.escapedQuote) return std::nullopt;
        header.fields.emplace_back(field.content);
    } while (splitter.separator(p));
    // The header must end on its first line: GDAL detects the separator there.
    if (std::size_t(p - text.data()) != start + line.size() || !splitter.recordEnd(p))
        return std::nullopt;
    header.dataStart = std::size_t(p - text.data());
    return header;
}

std::optional<CsvGeometryColumns> FindGeometryColumns(const CsvHeader& header,
                                                      const CsvColumnNames& names) {
    bool several = false;
    const std::size_t wkt = OneColumn(header, names.geometry, several);
    const std::size_t x = OneColumn(header, names.x, several);
    const std::size_t y = OneColumn(header, names.y, several);
    if (several) return std::nullopt;
    const bool points = x != std::string::npos && y != std::string::npos;
    if (wkt != std::string::npos && !points && x == std::string::npos && y == std::string::npos)
        return CsvGeometryColumns{CsvGeometryColumns::Kind::Wkt, wkt, 0, 0};
    if (points && wkt == std::string::npos)
        return CsvGeometryColumns{CsvGeometryColumns::Kind::Points, 0, x, y};
    return std::nullopt;
}

std::optional<CsvHeader> ReadCsvHeader(PaddedText& text, std::size_t maxLineBytes) {
    // The first line end and the two bytes after it, or the whole file.
    std::size_t length = std::min<std::size_t>(text.size(), 4096);
    for (;;) {
        const std::string_view head(text.span(0, length), length);
        const std::size_t lineEnd = head.find_first_of("\r\n");
        if (maxLineBytes != 0 && std::min(lineEnd, length) >= maxLineBytes + 3) return std::nullopt;
        if (length == text.size() || (lineEnd != std::string_view::npos && lineEnd + 2 < length))
            return ReadCsvHeader(head);
        length = std::min(text.size(), 2 * length);
    }
}

CsvTextExtent ReadCsvRecords(PaddedText& text, const CsvHeader& header,
                             const CsvGeometryColumns& columns, std::size_t maxLineBytes,
                             const std::function<bool(double)>& share, unsigned threads,
                             std::size_t partBytes) {
    const CsvTextExtent inconsistent{Outcome::Inconsistent, {}, {}, {}};
    const std::size_t first = std::min(header.dataStart, text.size());
    const std::size_t bytes = text.size() - first;
    std::atomic<std::size_t> done{0};
    ChunkOptions options;
    options.threads = threads;
    options.progress = [&] {
        return share(bytes == 0 ? 1.0 : std::min(1.0, double(done) / double(bytes)));
    };
    ChunkedRead read(std::move(options));
    if (partBytes == 0)
        partBytes =
            std::max(kMinPartBytes, bytes / (std::size_t(read.threads()) * kPartsPerThread) + 1);
    const std::size_t parts = std::max<std::size_t>(1, (bytes + partBytes - 1) / partBytes);
    auto partBegin = [&](std::size_t part) { return first + std::min(bytes, part * partBytes); };

    // A window of the file for each thread.
    std::vector<std::unique_ptr<PaddedText>> windows(read.threads());
    for (auto& window : windows) {
        window = text.sibling();
        if (!window) return inconsistent;
    }
    const RecordsReader records(header, columns, maxLineBytes);
    std::vector<PartReader::Counted> counted(parts);
    std::vector<std::size_t> again;
    const auto run = [&](const std::vector<std::size_t>* only) {
        const ChunkOutcome outcome =
            read.run(only ? only->size() : parts, [&](std::size_t chunk, unsigned worker) {
                const std::size_t part = only ? (*only)[chunk] : chunk;
                PartReader reader(*windows[worker], records, first, done, read);
                std::optional<bool> oddBefore;
                if (only) oddBefore = !counted[part].oddBefore;
                counted[part] = reader.read(partBegin(part), partBegin(part + 1), oddBefore);
            });
        if (outcome == ChunkOutcome::Failed) std::rethrow_exception(read.failure());
        return outcome;
    };
    try {
        ChunkOutcome outcome = run(nullptr);
        // The parts whose guess the counts disprove are read again.
        if (outcome == ChunkOutcome::Done) {
            bool odd = false;
            for (std::size_t part = 0; part < parts; ++part) {
                if (counted[part].quotes.nul) return inconsistent;
                if (counted[part].oddBefore != odd) again.push_back(part);
                odd ^= (counted[part].quotes.quotes & 1) != 0;
            }
            // The last record runs to the end inside quotes.
            if (odd) return inconsistent;
            if (!again.empty()) outcome = run(&again);
        }
        if (outcome == ChunkOutcome::Cancelled) return {Outcome::Cancelled, {}, {}, {}};
        if (outcome != ChunkOutcome::Done) return inconsistent;
    } catch (const TextReadFailure&) {
        return inconsistent;  // shorter than when opened: GDAL reads what it is now
    }
    CsvTextExtent result;
    VertexBounds all;
    for (const PartReader::Counted& part : counted) {
        if (!part.read) return inconsistent;
        if (part.part.outcome != Outcome::Found) continue;
        all.merge(part.part.bounds);
        result.outcome = Outcome::Found;
    }
    result.bounds = all.plane;
    result.z = all.z;
    result.m = all.m;
    return result;
}

}  // namespace tarvik::csv
