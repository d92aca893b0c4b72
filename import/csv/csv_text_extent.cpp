#include "import/csv/csv_text_extent.h"

#include <emmintrin.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "base/parallel/chunked_read.h"
#include "import/csv/decimal_text.h"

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
    PlaneBounds bounds;
};

class RecordsReader {
  public:
    RecordsReader(std::string_view text, const CsvHeader& header, const CsvGeometryColumns& columns,
                  std::size_t maxLineBytes)
        : splitter_(text, header.separator),
          fields_(header.fields.size()),
          columns_(columns),
          maxLineBytes_(maxLineBytes == 0 ? std::size_t(-1) : maxLineBytes) {}

    // Reads the record at `p` into `part`, moving `p` to the next record;
    // false when it is not in the plain form or GDAL would read it another way.
    bool record(const char*& p, Part& part) const {
        const char* const start = p;
        Field wkt, x, y;
        for (std::size_t i = 0; i < fields_; ++i) {
            // GDAL leaves the fields after a record's last one unset.
            if (i > 0 && !splitter_.separator(p)) {
                if (!splitter_.atLineEnd(p)) return false;
                break;
            }
            Field field;
            if (!splitter_.field(p, field)) return false;
            if (columns_.kind == CsvGeometryColumns::Kind::Wkt) {
                if (i == columns_.wkt) wkt = field;
            } else if (i == columns_.x) {
                x = field;
            } else if (i == columns_.y) {
                y = field;
            }
        }
        if (!splitter_.recordEnd(p) || std::size_t(p - start) >= maxLineBytes_) return false;
        if (columns_.kind == CsvGeometryColumns::Kind::Wkt) return addWkt(wkt, part);
        return addPoint(x, y, part);
    }

  private:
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
        part.bounds.add(values[0], values[1]);
        part.outcome = Outcome::Found;
        return true;
    }

    RecordSplitter splitter_;
    std::size_t fields_;
    CsvGeometryColumns columns_;
    std::size_t maxLineBytes_;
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

CsvTextExtent ReadCsvRecords(std::string_view text, const CsvHeader& header,
                             const CsvGeometryColumns& columns, std::size_t maxLineBytes,
                             const std::function<bool(double)>& share, unsigned threads) {
    const CsvTextExtent inconsistent{Outcome::Inconsistent, {}};
    const std::size_t first = std::min(header.dataStart, text.size());
    const std::size_t bytes = text.size() - first;
    std::atomic<std::size_t> done{0};
    ChunkOptions options;
    options.threads = threads;
    options.progress = [&] {
        return share(bytes == 0 ? 1.0 : std::min(1.0, double(done) / double(2 * bytes)));
    };
    ChunkedRead read(std::move(options));
    const std::size_t partBytes =
        std::max(kMinPartBytes, bytes / (std::size_t(read.threads()) * kPartsPerThread) + 1);
    const std::size_t parts = std::max<std::size_t>(1, (bytes + partBytes - 1) / partBytes);
    auto partBegin = [&](std::size_t part) { return first + std::min(bytes, part * partBytes); };

    // First pass: the parity of quotes before each part, which tells where
    // GDAL's records end.
    std::vector<QuoteCount> counts(parts);
    ChunkOutcome outcome = read.run(parts, [&](std::size_t part, unsigned) {
        const std::size_t begin = partBegin(part), end = partBegin(part + 1);
        for (std::size_t at = begin; at < end && !read.stopped(); at += kPaceBytes) {
            const std::size_t upto = std::min(end, at + kPaceBytes);
            const QuoteCount count = CountQuotes(text.data() + at, text.data() + upto);
            counts[part].quotes += count.quotes;
            counts[part].nul |= count.nul;
            done += upto - at;
            if (count.nul) read.stop();
            if (!read.keepGoing()) return;
        }
    });
    if (outcome == ChunkOutcome::Failed) std::rethrow_exception(read.failure());
    if (outcome == ChunkOutcome::Cancelled) return {Outcome::Cancelled, {}};
    if (outcome != ChunkOutcome::Done) return inconsistent;
    std::vector<bool> oddBefore(parts);
    bool odd = false;
    for (std::size_t part = 0; part < parts; ++part) {
        oddBefore[part] = odd;
        odd ^= (counts[part].quotes & 1) != 0;
    }
    if (odd) return inconsistent;  // the last record runs to the end inside quotes

    // Second pass: each part reads the records that start in it.
    const RecordsReader reader(text, header, columns, maxLineBytes);
    std::vector<Part> results(parts);
    outcome = read.run(parts, [&](std::size_t part, unsigned) {
        const char* const base = text.data();
        const std::size_t begin = partBegin(part), end = partBegin(part + 1);
        const char* p = base + begin;
        if (part > 0) {
            // A record starts after a line end preceded by an even number of quotes.
            const char* const last = base + text.size();
            const char* q = p - 1;
            bool inQuotes = oddBefore[part] != (*q == '"');
            for (; q < last; ++q) {
                if (*q == '\n' && !inQuotes) break;
                if (*q == '"') inQuotes = !inQuotes;
            }
            p = q < last ? q + 1 : last;
        }
        const char* const stop = base + end;
        const char* paced = base + begin;
        // Kept on this thread's stack: parts side by side in `results`
        // share cache lines, which every vertex would pass between cores.
        Part result;
        while (p < stop) {
            if (!reader.record(p, result)) {
                results[part].outcome = Outcome::Inconsistent;
                read.stop();
                return;
            }
            if (p - paced >= std::ptrdiff_t(kPaceBytes)) {
                done += std::size_t(std::min(p, stop) - paced);
                paced = std::min(p, stop);
                if (!read.keepGoing()) return;
            }
        }
        if (stop > paced) done += std::size_t(stop - paced);
        results[part] = result;
    });
    if (outcome == ChunkOutcome::Failed) std::rethrow_exception(read.failure());
    if (outcome == ChunkOutcome::Cancelled) return {Outcome::Cancelled, {}};
    if (outcome != ChunkOutcome::Done) return inconsistent;
    CsvTextExtent result;
    for (const Part& part : results) {
        if (part.outcome != Outcome::Found) continue;
        result.bounds.merge(part.bounds);
        result.outcome = Outcome::Found;
    }
    return result;
}

MappedText::MappedText(const std::string& path) {
    // Non-blocking, so that a FIFO put in the file's place is never waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        const auto size = std::size_t(status.st_size);
        if (size == 0) {
            mapped_ = true;
        } else {
            void* address = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            if (address != MAP_FAILED) {
                address_ = address;
                text_ = {static_cast<const char*>(address), size};
                mapped_ = true;
            }
        }
    }
    ::close(fd);
}

MappedText::~MappedText() {
    if (address_ != nullptr) ::munmap(address_, text_.size());
}

}  // namespace tarvik::csv
