#pragma once

// A coordinate's text converted to the double GDAL's C-locale strtod gives
// it: correctly rounded. Only the plain form -?digits[.digits][e[+-]digits]
// is taken; a sign of '+', a bare '.5' or '5.', hexadecimal, "inf" and "nan"
// texts, an overflow, an underflow, a negative zero and a text of more than
// kMaxDecimalText bytes are refused, so that GDAL, whose readers take some of
// them their own way, judges their files.

#include <cstddef>

namespace tarvik::csv {

// GDAL's WKT reader cuts a token at 63 bytes and reads the rest as the next
// one; no plain coordinate comes near this.
constexpr std::size_t kMaxDecimalText = 40;

// Reads the number that starts at `cursor` and ends before `end` or at the
// first byte that cannot continue it, and moves `cursor` past it; false,
// with `cursor` unspecified, when the text there is no plain number.
bool ReadDecimal(const char*& cursor, const char* end, double& value);

}  // namespace tarvik::csv
