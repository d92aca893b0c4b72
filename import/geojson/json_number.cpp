#include "import/geojson/json_number.h"

#include <locale.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace tarvik {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsExponent(char c) { return c == 'e' || c == 'E'; }
bool IsSign(char c) { return c == '+' || c == '-'; }

bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

// strtod in the C locale, whatever the program's locale: how many bytes it
// took and the value.
std::size_t ParseDouble(const std::string& text, double& value) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    char* end = nullptr;
    value = strtod_l(text.c_str(), &end, cLocale);
    return static_cast<std::size_t>(end - text.c_str());
}

// strtoll and strtoull: the longest run of digits, saturated; false when
// there are none.
bool ParseSigned(const std::string& text, double& value) {
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str()) return false;
    value = static_cast<double>(parsed);
    return true;
}
bool ParseUnsigned(const std::string& text, double& value) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str()) return false;
    value = static_cast<double>(parsed);
    return true;
}

// GDAL's test of whether a text is a real number, for texts of number
// characters only: one '.', one exponent after a digit with something after
// it, and an exponent of more than three characters that overflows makes it
// not a number.
bool LooksReal(const std::string& text) {
    std::size_t i = !text.empty() && IsSign(text[0]) ? 1 : 0;
    bool dot = false;
    bool exponent = false;
    bool digit = false;
    std::size_t exponentAt = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c)) {
            digit = true;
        } else if (c == '.') {
            if (dot || (exponent && IsExponent(text[i - 1]))) return false;
            dot = true;
        } else if (IsExponent(c)) {
            if (exponent || !digit || i + 1 == text.size()) return false;
            exponent = true;
            exponentAt = i;
            if (IsSign(text[i + 1])) ++i;
        } else {
            return false;
        }
    }
    if (!dot && !exponent) return false;
    if (exponent && text.size() - exponentAt - 1 > 3) {
        double value = 0;
        ParseDouble(text, value);
        if (std::isinf(value)) return false;
    }
    return true;
}

// The streaming parser takes any run of number characters that does not
// start with '+' or an exponent; GDAL stores a real number's strtod value
// and anything else as strtoll would read it.
JsonNumber ReadStreaming(const std::string& text) {
    JsonNumber number;
    if (text.empty() || !(IsDigit(text[0]) || text[0] == '-' || text[0] == '.')) return number;
    for (const char c : text) {
        if (!IsDigit(c) && !IsExponent(c) && !IsSign(c) && c != '.') return number;
    }
    number.valid = true;
    if (LooksReal(text)) {
        ParseDouble(text, number.value);
    } else if (!ParseSigned(text, number.value)) {
        number.value = 0;
    }
    double meant = 0;
    ParseDouble(text, meant);
    number.overflows = !std::isfinite(meant) || !std::isfinite(number.value);
    return number;
}

// json-c's number state: a digit or '-' first; '-' again only right after
// '.' or an exponent, '+' only there too, and no digit anywhere after a sign
// that follows '.'; one '.' before any exponent; one exponent. Then an integer is read with strtoll
// (negative) or strtoull, a real with strtod, each refusing a text it takes nothing from.
JsonNumber ReadJsonC(const std::string& text) {
    JsonNumber number;
    if (text.empty() || !(IsDigit(text[0]) || text[0] == '-')) return number;
    bool isReal = false;
    bool exponent = false;
    bool minusAllowed = true;
    bool plusAllowed = false;
    bool signAfterDot = false;
    char previous = 0;
    for (const char c : text) {
        const bool taken = (IsDigit(c) && !signAfterDot) || (!exponent && IsExponent(c)) ||
                           (minusAllowed && c == '-') || (plusAllowed && c == '+') ||
                           (!isReal && c == '.');
        if (!taken) return number;
        if (IsSign(c) && previous == '.') signAfterDot = true;
        previous = c;
        minusAllowed = plusAllowed = false;
        if (c == '.' || IsExponent(c)) {
            isReal = true;
            minusAllowed = plusAllowed = true;
            if (IsExponent(c)) exponent = true;
        }
    }
    if (isReal) {
        if (ParseDouble(text, number.value) == 0) return number;
    } else if (!(text[0] == '-' ? ParseSigned(text, number.value)
                                : ParseUnsigned(text, number.value))) {
        return number;
    }
    number.valid = true;
    number.overflows = !std::isfinite(number.value);
    return number;
}

}  // namespace

JsonNumber ReadJsonNumber(std::string_view text, JsonDialect dialect) {
    JsonNumber number;
    const bool negative = !text.empty() && text[0] == '-';
    if (EqualsIgnoringCase(text, "nan") || EqualsIgnoringCase(text, "infinity") ||
        EqualsIgnoringCase(text, "-infinity")) {
        number.valid = true;
        number.overflows = true;
        number.value = text.size() == 3 ? std::numeric_limits<double>::quiet_NaN()
                       : negative       ? -std::numeric_limits<double>::infinity()
                                        : std::numeric_limits<double>::infinity();
        return number;
    }
    const std::string copy(text);
    return dialect == JsonDialect::Streaming ? ReadStreaming(copy) : ReadJsonC(copy);
}

}  // namespace tarvik
