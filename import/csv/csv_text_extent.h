#pragma once

// The extent of a CSV file's geometries read from its text: a column of
// well-known text, or a column of X and one of Y values, on all cores,
// without building a feature or a geometry. GDAL's driver reads a record as
// lines joined while their count of double quotes is odd, then splits it at
// the separator outside quotes; this reader splits the file into parts, each
// read with pread on its own thread from its first record: the first line
// end after the part's start, taken to follow an even number of quotes since
// the file's start. Each part counts its quotes as it goes; a part whose
// records are refused from there is read from the record start of the other
// parity at once, and a part whose guess the counts disprove (its first line
// end was inside a quoted field) is read again from the start they give.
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

namespace tarvik {
class PaddedText;
}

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
// or none when it is not in the plain form. `text` is the whole file, or at
// least its first line end and the two bytes after it.
std::optional<CsvHeader> ReadCsvHeader(std::string_view text);
// The same from the start of `text`, read as far as its header needs; none
// too when the first line is `maxLineBytes` (0: no limit) or longer. Throws
// TextReadFailure when the file cannot be read.
std::optional<CsvHeader> ReadCsvHeader(PaddedText& text, std::size_t maxLineBytes);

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
    ValueBounds z;  // Found: of the geometries with a Z keyword, any() when there are some
    ValueBounds m;  // Found: of the geometries with an M
};

// The records after `header` in `text`, a file opened for pread or a text in
// memory. A record longer than `maxLineBytes` (0: no limit) is Inconsistent,
// since GDAL refuses a line of that length, and so is a file that cannot be
// read to the size it had when opened. `share` gets the share read (0 to 1)
// now and then, on the calling thread; false cancels. `partBytes` (0: chosen
// by the size and the threads) is the least part a thread reads at a time.
CsvTextExtent ReadCsvRecords(PaddedText& text, const CsvHeader& header,
                             const CsvGeometryColumns& columns, std::size_t maxLineBytes,
                             const std::function<bool(double)>& share, unsigned threads = 0,
                             std::size_t partBytes = 0);

}  // namespace tarvik::csv
