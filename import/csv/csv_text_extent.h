#pragma once

// The extent of a CSV file's geometries read from its text: a column of
// well-known text, or a column of X and one of Y values, on all cores,
// without building a feature or a geometry. GDAL's driver reads a record as
// lines joined while their count of double quotes is odd, then splits it at
// the separator outside quotes; this reader splits the file where GDAL's
// records end (a line end after an even number of quotes since the file's
// start, found by one counting pass) and reads each part on its own thread.
// It takes only the plain form of the format: fields quoted whole or not at
// all, one line end (LF or CRLF) after every record but the last, no more
// fields in a record than in the header, no NUL byte, no blank line, no
// record near GDAL's line limit. Anything else is Inconsistent and left to
// GDAL's own scan, as is any geometry text or number it does not read
// exactly as GDAL does (see wkt_bounds.h and decimal_text.h).

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/csv/wkt_bounds.h"

namespace tarvik::csv {

// The header record as GDAL's driver splits it.
struct CsvHeader {
    char separator = ',';
    std::vector<std::string> fields;
    std::size_t dataStart = 0;  // offset of the first record after it
};

// The header of `text` (after a UTF-8 byte order mark), its separator
// detected as GDAL detects it (comma, semicolon or tab; a header that GDAL
// would split at spaces, or test for tabs in its second line, gives none),
// or none when it is not in the plain form.
std::optional<CsvHeader> ReadCsvHeader(std::string_view text);

// Where the geometry is taken from: column names are compared without
// regard to case, as GDAL's options name them.
struct CsvColumnNames {
    std::vector<std::string> x, y, geometry;
};
struct CsvGeometryColumns {
    enum class Kind { Wkt, Points };
    Kind kind = Kind::Wkt;
    std::size_t wkt = 0;       // Wkt: the column of the text
    std::size_t x = 0, y = 0;  // Points
};
// The one way the header names the geometry, or none when it names no
// geometry, or several columns that GDAL might choose among.
std::optional<CsvGeometryColumns> FindGeometryColumns(const CsvHeader& header,
                                                      const CsvColumnNames& names);

struct CsvTextExtent {
    enum class Outcome {
        Found,         // bounds holds every vertex's bounds
        NoGeometries,  // no record, or only empty geometry fields and EMPTY texts
        Inconsistent,  // not the plain form: GDAL's scan decides
        Cancelled,
    };
    Outcome outcome = Outcome::NoGeometries;
    PlaneBounds bounds;
};

// The records after `header` in `text`. A record longer than
// `maxLineBytes` (0: no limit) is Inconsistent, since GDAL refuses a line
// of that length. `share` gets the share read (0 to 1) now and then, on the
// calling thread; false cancels.
CsvTextExtent ReadCsvRecords(std::string_view text, const CsvHeader& header,
                             const CsvGeometryColumns& columns, std::size_t maxLineBytes,
                             const std::function<bool(double)>& share, unsigned threads = 0);

// A regular file mapped read-only; empty when it is not one (a FIFO, a
// device, a URL) or cannot be mapped. Opening never blocks.
class MappedText {
  public:
    explicit MappedText(const std::string& path);
    ~MappedText();
    MappedText(const MappedText&) = delete;
    MappedText& operator=(const MappedText&) = delete;
    bool mapped() const { return mapped_; }
    std::string_view text() const { return text_; }

  private:
    bool mapped_ = false;
    void* address_ = nullptr;
    std::string_view text_;
};

}  // namespace tarvik::csv
