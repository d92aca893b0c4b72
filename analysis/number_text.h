#pragma once

#include <QString>
#include <QStringView>
#include <string_view>

namespace tarvik {

// Conversions between typed text and doubles. "." is the decimal separator
// whatever the user's locale; nothing here reads the C locale.
//
// Accepted grammar (the whole text must match):
//
//     blank* sign? mantissa exponent? blank*
//     sign     := "+" | "-"
//     mantissa := digit+ ("." digit*)? | "." digit+
//     exponent := ("e" | "E") sign? digit+
//     blank    := " "
//
// and the value must lie within the double range: "1E999" is not numeric,
// "1E-999" reads as 0 (the nearest double). Examples that pass: "12",
// "-3.5", " 0.001 ", "1E6", "2.5e-3", "5.", ".5", "+7". Examples that fail:
// "", "abc", "12 m", "1e", ".", "--1", "1,5", "0x10", "inf", "Minimum X Value".
// Every text that passes converts with TextToNumber.
bool IsNumericText(std::string_view utf8);
bool IsNumericText(QStringView text);

// The nearest double to a text that passes IsNumericText; any other text
// raises a type-mismatch Failure whose description quotes the text.
double TextToNumber(std::string_view utf8);
double TextToNumber(QStringView text);

// At most 15 significant digits, no trailing zeros, no grouping. Plain
// decimal for magnitudes from 1E-6 up to below 1E15 ("0.000001", "100000"),
// otherwise an exponent of at least two digits ("1E+15", "-2.5E-07").
// Negative zero is written "0". A value that is not finite is a fault that
// should have been caught earlier; it raises an invalid-operation Failure.
QString NumberToText(double value);

}  // namespace tarvik
