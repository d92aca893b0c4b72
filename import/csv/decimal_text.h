#pragma once

// A coordinate's text converted to the double GDAL's C-locale strtod gives
// it: correctly rounded. Only the plain form -?digits[.digits][e[+-]digits]
// is taken; a sign of '+', a bare '.5' or '5.', hexadecimal, "inf" and "nan"
// texts, an overflow, an underflow, a negative zero and a text of more than
// kMaxDecimalText bytes are refused, so that GDAL, whose readers take some of
// them their own way, judges their files.

#include <emmintrin.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvik::csv {

// GDAL's WKT reader cuts a token at 63 bytes and reads the rest as the next
// one; no plain coordinate comes near this.
constexpr std::size_t kMaxDecimalText = 40;

namespace detail {
// The general conversion of [start, end), a plain number's text.
bool ReadDecimalText(const char* start, const char* end, double& value);
}  // namespace detail

// Reads the number that starts at `cursor` and ends before `end` or at the
// first byte that cannot continue it, and moves `cursor` past it; false,
// with `cursor` unspecified, when the text there is no plain number.
// Inline: it is most of the time of reading a file of coordinates.
[[gnu::always_inline]] inline bool ReadDecimal(const char*& cursor, const char* end,
                                               double& value) {
    // The powers of ten a double holds exactly.
    static constexpr double kExactPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    constexpr std::uint64_t kExactMantissa = std::uint64_t(1) << 53;
    // At most this many digits never overflow the 64-bit mantissa.
    constexpr std::ptrdiff_t kMantissaDigits = 19;
    const auto digit = [](char c) { return unsigned(c - '0') < 10; };
    static constexpr std::uint64_t kScales[] = {1,      10,      100,      1000,     10000,
                                                100000, 1000000, 10000000, 100000000};
    // The value of the first `run` (1 to 8) bytes of `bytes`, digits.
    const auto runValue = [](std::uint64_t bytes, int run) {
        // The run's digits in the high bytes, zeros below: its value.
        std::uint64_t v = (bytes << (8 * (8 - run))) & 0x0F0F0F0F0F0F0F0F;
        v = (v * 2561) >> 8;
        v = ((v & 0x00FF00FF00FF00FF) * 6553601) >> 16;
        return ((v & 0x0000FFFF0000FFFF) * 42949672960001) >> 32;
    };
    // Appends the digits at `p` to `mantissa`, wrapping past 19 digits,
    // when the caller no longer uses it: eight bytes at a time while eight
    // remain, since a digit at a time waits on the previous multiplication.
    const auto digits = [&](const char*& p, std::uint64_t mantissa) {
        while (end - p >= 8) {
            std::uint64_t bytes;
            std::memcpy(&bytes, p, 8);
            // The high bit of each byte that is not a digit; a carry or
            // borrow moves only into later bytes, past the first such one.
            const std::uint64_t other =
                ((bytes + 0x4646464646464646) | (bytes - 0x3030303030303030)) & 0x8080808080808080;
            const int run = other == 0 ? 8 : std::countr_zero(other) >> 3;
            if (run == 0) return mantissa;
            mantissa = mantissa * kScales[run] + runValue(bytes, run);
            p += run;
            if (run < 8) return mantissa;
        }
        for (; p < end && digit(*p); ++p) mantissa = mantissa * 10 + std::uint64_t(*p - '0');
        return mantissa;
    };

    const char* const start = cursor;
    const char* p = cursor;
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    if (p == end || !digit(*p)) return false;
    // Most coordinates: at most eight digits, a point and at most eight
    // digits, found in one look at 16 bytes, so that the next number's
    // start waits on one step instead of one per run; the general reading
    // below gives the same mantissa and the same division.
    if (end - p >= 24) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i values = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
        const __m128i isDigit = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
        const unsigned other = ~unsigned(_mm_movemask_epi8(isDigit)) & 0xFFFF;
        const int point = std::countr_zero(other | 0x10000U);
        if (point <= 8 && p[point] == '.') {
            const int after = std::countr_zero((other & ~((2U << point) - 1)) | 0x10000U);
            const int fraction = after - point - 1;
            if (fraction >= 1 && fraction <= 8 && after < 16 && (p[after] | 0x20) != 'e') {
                std::uint64_t whole, part;
                std::memcpy(&whole, p, 8);
                std::memcpy(&part, p + point + 1, 8);
                const std::uint64_t mantissa =
                    runValue(whole, point) * kScales[fraction] + runValue(part, fraction);
                if (mantissa != 0 && mantissa <= kExactMantissa) {
                    cursor = p + after;
                    value = std::bit_cast<double>(
                        std::bit_cast<std::uint64_t>(double(mantissa) / kExactPowers[fraction]) |
                        std::uint64_t(negative) << 63);
                    return true;
                }
            }
        }
    }
    const char* const integer = p;
    std::uint64_t mantissa = digits(p, 0);
    std::ptrdiff_t count = p - integer;  // leading zeros too: fewer fast paths, never wrong
    std::ptrdiff_t fraction = 0;
    if (p < end && *p == '.') {
        ++p;
        const char* const first = p;
        mantissa = digits(p, mantissa);
        fraction = p - first;
        if (fraction == 0) return false;
        count += fraction;
    }
    bool exponent = false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        if (p < end && (*p == '+' || *p == '-')) ++p;
        if (p == end || !digit(*p)) return false;
        while (p < end && digit(*p)) ++p;
        exponent = true;
    }
    cursor = p;
    if (std::size_t(p - start) > kMaxDecimalText) return false;
    if (!exponent && count <= kMantissaDigits && mantissa <= kExactMantissa && fraction <= 22) {
        if (mantissa == 0) {
            if (negative) return false;  // -0: min and max would depend on order
            value = 0;
            return true;
        }
        // Both operands exact, so IEEE division rounds the quotient
        // correctly, as strtod does.
        // The sign set without a branch: signs in coordinates are as good
        // as random, and each mispredicted one cost more than the rest.
        value = std::bit_cast<double>(
            std::bit_cast<std::uint64_t>(double(mantissa) / kExactPowers[fraction]) |
            std::uint64_t(negative) << 63);
        return true;
    }
    return detail::ReadDecimalText(start, p, value);
}

}  // namespace tarvik::csv
