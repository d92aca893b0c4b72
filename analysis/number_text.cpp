#include "number_text.h"

#include <QByteArray>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "failure.h"

namespace tarvik {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Checks the grammar of the header on a trimmed text. On success gives the
// decimal order of magnitude of the first significant digit (saturated), so
// that an out-of-range conversion can be told apart as overflow or underflow.
std::optional<std::int64_t> MatchNumber(std::string_view text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;

    std::int64_t order = 0;
    bool seenSignificant = false;
    std::size_t intDigits = 0;
    for (; i < n && IsDigit(text[i]); ++i, ++intDigits) {
        if (seenSignificant) {
            if (order < INT32_MAX) ++order;
        } else if (text[i] != '0') {
            seenSignificant = true;
        }
    }
    std::size_t fracDigits = 0;
    if (i < n && text[i] == '.') {
        ++i;
        std::int64_t position = 0;
        for (; i < n && IsDigit(text[i]); ++i, ++fracDigits) {
            if (position > INT32_MIN) --position;
            if (!seenSignificant && text[i] != '0') {
                seenSignificant = true;
                order = position;
            }
        }
    }
    if (intDigits == 0 && fracDigits == 0) return std::nullopt;

    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        std::int64_t exponent = 0;
        std::size_t expDigits = 0;
        for (; i < n && IsDigit(text[i]); ++i, ++expDigits) {
            if (exponent < INT32_MAX) exponent = exponent * 10 + (text[i] - '0');
        }
        if (expDigits == 0) return std::nullopt;
        order += negative ? -exponent : exponent;
    }
    if (i != n) return std::nullopt;
    return seenSignificant ? order : 0;
}

// The value of a text, or nothing when it is no number or beyond the range.
std::optional<double> ParseNumber(std::string_view utf8) {
    const std::string_view text = TrimBlanks(utf8);
    const std::optional<std::int64_t> order = MatchNumber(text);
    if (!order) return std::nullopt;

    // from_chars takes no leading "+"; the grammar is already checked.
    const bool negative = text.front() == '-';
    const std::string_view unsignedText =
        (text.front() == '+' || text.front() == '-') ? text.substr(1) : text;
    double value = 0;
    const auto [end, error] =
        std::from_chars(unsignedText.data(), unsignedText.data() + unsignedText.size(), value);
    if (error == std::errc::result_out_of_range) {
        if (*order > 0) return std::nullopt;  // beyond the largest double
        value = 0;                            // below the smallest: nearest is zero
    } else if (error != std::errc() || end != unsignedText.data() + unsignedText.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

// The first `count` significant digits of a positive double, rounded to
// nearest, and the decimal exponent of the first one; the exponent is taken
// after rounding, so 99999.99999999999 to 15 digits is 1 at exponent 5.
std::pair<std::string, int> SignificantDigits(double value, int count) {
    std::array<char, 48> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific, count - 1);
    const std::string_view scientific(buffer.data(),
                                      static_cast<std::size_t>(result.ptr - buffer.data()));
    const std::size_t e = scientific.find('e');
    std::string digits(1, scientific[0]);
    if (e > 2) digits += scientific.substr(2, e - 2);
    int exponent = 0;
    const std::string_view exponentText = scientific.substr(e + 1);
    std::from_chars(exponentText.data() + (exponentText.front() == '+' ? 1 : 0),
                    exponentText.data() + exponentText.size(), exponent);
    return {digits, exponent};
}

// Plain decimal from 1E-6 up to below 1E15, else d.dddE+xx.
std::string ComposeNumber(bool negative, std::string digits, int exponent) {
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    std::string out = negative ? "-" : "";
    const int count = static_cast<int>(digits.size());
    if (exponent >= -6 && exponent < 15) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        } else if (count <= exponent + 1) {
            out += digits;
            out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
        } else {
            out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
            out += '.';
            out += digits.substr(static_cast<std::size_t>(exponent + 1));
        }
        return out;
    }
    out += digits[0];
    if (count > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += exponent < 0 ? "E-" : "E+";
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return out;
}

QString Abbreviated(QStringView text) {
    constexpr qsizetype kMax = 60;
    if (text.size() <= kMax) return text.toString();
    return text.left(kMax).toString() + QStringLiteral("...");
}

}  // namespace

bool IsNumericText(std::string_view utf8) { return ParseNumber(utf8).has_value(); }

bool IsNumericText(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    return IsNumericText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

double TextToNumber(std::string_view utf8) {
    if (const std::optional<double> value = ParseNumber(utf8)) return *value;
    throw Failure(
        failure_number::kTypeMismatch,
        QStringLiteral("Type mismatch: \"%1\" is not a number")
            .arg(Abbreviated(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())))));
}

double TextToNumber(QStringView text) {
    const QByteArray utf8 = text.toUtf8();
    return TextToNumber(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QString NumberToText(double value) {
    if (!std::isfinite(value)) {
        throw Failure(failure_number::kInvalidOperation,
                      QStringLiteral("Invalid floating-point value: not a finite number"));
    }
    if (value == 0) return QStringLiteral("0");

    const auto [digits, exponent] = SignificantDigits(std::fabs(value), 15);
    std::string text = ComposeNumber(value < 0, digits, exponent);
    if (!ParseNumber(text)) {
        // Only the largest doubles: rounding carried them beyond the range,
        // so their digits are cut instead and the text still converts.
        const auto [longer, longerExponent] = SignificantDigits(std::fabs(value), 17);
        text = ComposeNumber(value < 0, longer.substr(0, 15), longerExponent);
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace tarvik
