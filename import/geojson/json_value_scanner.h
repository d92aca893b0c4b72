#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "import/geojson/json_number.h"
#include "import/geojson/padded_text.h"
#include "import/geojson/read_pace.h"

namespace tarvik {

// Finds where JSON values end without building them, so a large document
// can be cut into values that a validating parser then reads one at a time,
// and checks the values that are only skipped as GDAL's parsers would,
// without holding them: their size costs no memory. Offsets are into the
// text given at construction.
class JsonValueScanner {
  public:
    explicit JsonValueScanner(PaddedText& text) : text_(text) {}
    // Told the offsets that the scan of a long array or object reaches.
    void setPace(ReadPace pace) { pace_ = std::move(pace); }

    // Past JSON whitespace and, when `recordSeparators`, RS (0x1E) bytes.
    std::size_t skipWhitespace(std::size_t offset, bool recordSeparators = false) const;

    enum class Verdict {
        Valid,
        Broken,   // no parser of GDAL's takes it
        Lenient,  // beyond JSON, in a way one of GDAL's parsers may take
                  // (comments, trailing commas, other white space, bare or
                  // single-quoted words, unknown escapes)
    };
    struct Span {
        bool ok = false;
        std::size_t end = 0;   // one past the value when ok
        int deepestLevel = 0;  // nesting of its deepest array or object
        std::size_t errorOffset = 0;
        std::string error;
        Verdict verdict = Verdict::Broken;  // when not ok
    };
    // The value that starts at `offset` (not whitespace). `level` is the
    // nesting of its container; a value nested deeper than `maxLevel` is an
    // error at the bracket that goes too deep.
    Span valueSpan(std::size_t offset, int level, int maxLevel);
    // The same, with the whole value checked as `dialect`'s parser reads it.
    Span checkedSpan(std::size_t offset, int level, int maxLevel, JsonDialect dialect);

    // One past the closing quote of the string opening at `offset`, or 0.
    std::size_t stringEnd(std::size_t offset) const;

  private:
    struct StringScan {
        std::size_t end = 0;  // 0: not closed
        bool escapesValid = true;
    };
    StringScan scanString(std::size_t offset) const;
    Span failure(std::size_t offset, std::string message, Verdict verdict = Verdict::Broken) const;

    PaddedText& text_;
    ReadPace pace_;
    std::vector<char> closers_;  // the bracket each open container awaits
};

}  // namespace tarvik
