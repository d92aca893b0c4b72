#include "import/csv/decimal_text.h"

#include <charconv>

namespace tarvik::csv::detail {

bool ReadDecimalText(const char* start, const char* end, double& value) {
    const std::from_chars_result read = std::from_chars(start, end, value);
    // Out of range: beyond a double, or below its least normal magnitude;
    // zero: a negative one, or one written with an exponent or many digits.
    return read.ec == std::errc() && read.ptr == end && value != 0;
}

}  // namespace tarvik::csv::detail
