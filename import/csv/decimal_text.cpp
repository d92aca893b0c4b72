#include "import/csv/decimal_text.h"

#include <charconv>
#include <cstdint>

namespace tarvik::csv {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The powers of ten a double holds exactly.
constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t kExactMantissa = std::uint64_t(1) << 53;

}  // namespace

bool ReadDecimal(const char*& cursor, const char* end, double& value) {
    const char* const start = cursor;
    const char* p = cursor;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    if (p == end || !IsDigit(*p)) return false;
    std::uint64_t mantissa = 0;
    int digits = 0;  // digits in `mantissa`, leading zeros aside
    int scale = 0;   // the power of ten `mantissa` is to be multiplied by
    bool nonZero = false;
    for (; p < end && IsDigit(*p); ++p) {
        if (digits < 19) {
            mantissa = mantissa * 10 + std::uint64_t(*p - '0');
            if (mantissa != 0) ++digits;
        } else {
            ++scale;
        }
        nonZero |= *p != '0';
    }
    if (p < end && *p == '.') {
        ++p;
        if (p == end || !IsDigit(*p)) return false;
        for (; p < end && IsDigit(*p); ++p) {
            if (digits < 19) {
                mantissa = mantissa * 10 + std::uint64_t(*p - '0');
                if (mantissa != 0) ++digits;
                --scale;
            }
            nonZero |= *p != '0';
        }
    }
    bool exact = digits < 19;  // no digit was dropped
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool down = false;
        if (p < end && (*p == '+' || *p == '-')) down = *p++ == '-';
        if (p == end || !IsDigit(*p)) return false;
        int exponent = 0;
        for (; p < end && IsDigit(*p); ++p) {
            if (exponent < 100000) exponent = exponent * 10 + (*p - '0');
        }
        scale += down ? -exponent : exponent;
        exact = false;  // rare in coordinates: the general conversion below
    }
    cursor = p;
    if (std::size_t(p - start) > kMaxDecimalText) return false;
    if (!nonZero) {
        if (negative) return false;  // -0: min and max would depend on order
        value = 0;
        return true;
    }
    if (exact && mantissa <= kExactMantissa && scale >= -22 && scale <= 0) {
        // Both operands exact, so IEEE division rounds the quotient
        // correctly, as strtod does.
        value = double(mantissa) / kExactPowers[-scale];
        if (negative) value = -value;
        return true;
    }
    const std::from_chars_result read = std::from_chars(start, p, value);
    // out of range: beyond a double, or below its least normal magnitude.
    return read.ec == std::errc() && read.ptr == p && value != 0;
}

}  // namespace tarvik::csv
