/*
 * Checks the conversions between text and double: IsNumericText decides whether a whole text is a
 * number, TextToNumber converts it or throws a Failure, and NumberToText writes a double with up
 * to 15 significant digits. Tables fix the accepted grammar and the written form, and seeded
 * random inputs then check that the functions agree. A text that passes IsNumericText must convert
 * to a finite value, and what NumberToText writes must pass and read back the same to 15 digits.
 */
#include "analysis/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "analysis/failure.h"

namespace tarvik {
namespace {

// Hexadecimal form shows every bit of the value, so two doubles that print alike in decimal can be
// told apart in a failure message.
std::string Hex(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%a", value);
    return buffer;
}

// The value counts only where numeric is true. The rows set the limits of the grammar: blanks
// around the number pass but a tab does not, and a result too large for a double is not numeric
// while one too small reads as zero.
struct NumericCase {
    const char* name;
    const char* text;
    bool numeric;
    double value;  // when numeric
};

// Expected values are written as literals, never taken from the code under test.
const NumericCase kNumericCases[] = {
    {"empty", "", false, 0},
    {"blanks_only", "   ", false, 0},
    {"placeholder_min_x", "Minimum X Value", false, 0},
    {"placeholder_accuracy", "Accuracy Value", false, 0},
    {"placeholder_buffer", "Buffer extent in distance units", false, 0},
    {"placeholder_north", "Buffer extent to the North", false, 0},
    {"letters", "abc", false, 0},
    {"unit_after", "12 m", false, 0},
    {"word_before", "x12", false, 0},
    {"zero", "0", true, 0},
    {"whole", "12", true, 12},
    {"negative_fraction", "-12.75", true, -12.75},
    {"minus_three_and_a_half", "-3.5", true, -3.5},
    {"accuracy", "0.001", true, 0.001},
    {"millionth", "0.000001", true, 0.000001},
    {"exponent_upper", "1E6", true, 1e6},
    {"exponent_lower_negative", "2.5e-3", true, 0.0025},
    {"exponent_plus_sign", "1e+2", true, 100},
    {"plus_sign", "+7", true, 7},
    {"blanks_around", "  42.5 ", true, 42.5},
    {"trailing_point", "5.", true, 5},
    {"leading_point", ".5", true, 0.5},
    {"negative_leading_point", "-.5", true, -0.5},
    {"leading_zeros", "007", true, 7},
    {"lone_point", ".", false, 0},
    {"lone_sign", "-", false, 0},
    {"double_sign", "--1", false, 0},
    {"sign_after", "1-", false, 0},
    {"exponent_without_digits", "1e", false, 0},
    {"exponent_sign_without_digits", "1e+", false, 0},
    {"exponent_only", "e5", false, 0},
    {"point_then_exponent", ".e1", false, 0},
    {"comma_decimal", "1,5", false, 0},
    {"grouping", "1 000", false, 0},
    {"hexadecimal", "0x10", false, 0},
    {"infinity_word", "inf", false, 0},
    {"nan_word", "nan", false, 0},
    {"tab_around", "\t1", false, 0},
    {"beyond_double", "1E999", false, 0},
    {"largest_double", "1.7976931348623157e308", true, 1.7976931348623157e308},
    {"just_beyond_largest", "1.8e308", false, 0},
    {"underflow_reads_zero", "1E-999", true, 0},
    {"smallest_subnormal", "5e-324", true, 4.9406564584124654e-324},  // DBL_TRUE_MIN
    {"below_half_smallest", "2e-324", true, 0},
    {"long_exponent_underflow", "1e-99999999999999999999", true, 0},
    {"long_exponent_overflow", "1e99999999999999999999", false, 0},
    {"zero_with_huge_exponent", "0e99999", true, 0},
};

class NumericText : public ::testing::TestWithParam<NumericCase> {};

TEST_P(NumericText, TestsAndConvertsTheWholeText) {
    const NumericCase& c = GetParam();
    // The string_view and QString overloads must give the same answer for every row.
    EXPECT_EQ(IsNumericText(std::string_view(c.text)), c.numeric);
    EXPECT_EQ(IsNumericText(QString::fromUtf8(c.text)), c.numeric);
    if (c.numeric) {
        const double value = TextToNumber(QString::fromUtf8(c.text));
        // Compares exactly, so a conversion that is off by one bit fails.
        EXPECT_EQ(value, c.value) << Hex(value) << " != " << Hex(c.value);
    } else {
        // A text that the test rejects must not convert to some default value either.
        EXPECT_THROW(TextToNumber(QString::fromUtf8(c.text)), Failure);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NumericText, ::testing::ValuesIn(kNumericCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NumericText, NonAsciiDigitsAndSignsFail) {
    // Full-width digits, Arabic-Indic digits, a minus sign and a non-breaking space.
    for (const char16_t* text : {u"\uFF11\uFF12", u"\u0661", u"\u22121", u"1\u00A0", u"1\u00B5m"}) {
        // A parser that follows Unicode digit or space classes would accept some of these; only
        // ASCII forms count as numbers here.
        EXPECT_FALSE(IsNumericText(QString::fromUtf16(text)))
            << QString::fromUtf16(text).toStdString();
    }
}

TEST(NumericText, EmbeddedNulFails) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the length, so the text is three characters long; as a plain C string it
    // would end at the NUL and pass as "1". The literal is split because "\02" would be read as a
    // single octal escape.
    EXPECT_FALSE(
        IsNumericText("1\0"
                      "2"sv));
    EXPECT_FALSE(IsNumericText("12\0"sv));
    EXPECT_THROW(TextToNumber("1\0"
                              "2"sv),
                 Failure);
}

TEST(TextToNumber, ConversionErrorNamesTheText) {
    try {
        TextToNumber(QStringLiteral("abc"));
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.number(), failure_number::kTypeMismatch);
        // The rejected text has to appear in quotes, so that a user can see which input was meant.
        EXPECT_TRUE(failure.description().contains(QStringLiteral("\"abc\"")))
            << failure.description().toStdString();
    }
}

// A million characters must not be copied whole into the description, so the quoted text has to be
// cut.
TEST(TextToNumber, ConversionErrorOfAHugeTextStaysShort) {
    const QString text(1'000'000, QLatin1Char('x'));
    try {
        TextToNumber(text);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_LT(failure.description().size(), 200);
    }
}

// The text is the exact expected output, including an upper-case E and at least two exponent
// digits.
struct ToTextCase {
    const char* name;
    double value;
    const char* text;
};

// Plain notation runs from 0.000001 up to below 1E+15, and exponent form is used outside that. The
// choice follows rounding to 15 digits: 999999999999999.9 becomes 1E+15. In the same way 0.1 +
// 0.2, which is slightly above 0.3 as a double, is written as 0.3.
const ToTextCase kToTextCases[] = {
    {"zero", 0.0, "0"},
    {"negative_zero", -0.0, "0"},
    {"thousand", 1000, "1000"},
    {"precision_of_0_001", 1 / 0.001, "1000"},
    {"accuracy", 0.001, "0.001"},
    {"two_and_a_half", 2.5, "2.5"},
    {"minus_half", -0.5, "-0.5"},
    {"domain_bound", 1073741.824, "1073741.824"},
    {"negative_domain_bound", -1073241.824, "-1073241.824"},
    // 1 / 0.00001 falls just below 100000 in double precision.
    {"precision_of_0_00001", 1 / 0.00001, "100000"},
    {"precision_of_0_000001", 1 / 0.000001, "1000000"},
    {"millionth_is_plain", 0.000001, "0.000001"},
    {"below_millionth_is_exponent", 0.00000025, "2.5E-07"},
    {"negative_exponent_form", -0.00000025, "-2.5E-07"},
    {"below_1e15_is_plain", 999999999999999.0, "999999999999999"},
    {"rounds_up_into_exponent_form", 999999999999999.9, "1E+15"},
    {"1e15", 1e15, "1E+15"},
    {"large_mantissa", 1.5e300, "1.5E+300"},
    // Rounded, 1.79769313486232E+308 would read back beyond the range.
    {"largest_double_is_cut_not_rounded", 1.7976931348623157e308, "1.79769313486231E+308"},
    {"negative_largest_double", -1.7976931348623157e308, "-1.79769313486231E+308"},
    {"smallest_subnormal", 4.9406564584124654e-324, "4.94065645841247E-324"},
    {"fifteen_digits", 0.1 + 0.2, "0.3"},
    {"fraction_digits", 12.425478, "12.425478"},
    {"third", 1.0 / 3, "0.333333333333333"},
};

class NumberText : public ::testing::TestWithParam<ToTextCase> {};

TEST_P(NumberText, WritesTheGeneralForm) {
    EXPECT_EQ(NumberToText(GetParam().value).toStdString(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, NumberText, ::testing::ValuesIn(kToTextCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Infinity and NaN have no text that TextToNumber would read back, so writing them has to fail.
TEST(NumberText, NonFiniteValuesAreFaults) {
    for (double value :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_THROW(NumberToText(value), Failure) << Hex(value);
    }
}

// Same value when both are rounded to 15 significant digits.
bool EqualTo15Digits(double a, double b) {
    // "%.14e" prints one digit before the point and 14 after it, which makes 15 significant
    // digits.
    char x[40], y[40];
    std::snprintf(x, sizeof x, "%.14e", a);
    std::snprintf(y, sizeof y, "%.14e", b);
    return std::string(x) == y;
}

TEST(NumberText, RandomDoublesReadBackTo15SignificantDigits) {
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(20261218);
    std::uniform_real_distribution<double> uniform(-1e7, 1e7);
    for (int i = 0; i < 200000; ++i) {
        // Half the values from their bit patterns, to reach every magnitude.
        double value = i % 2 ? uniform(random) : std::bit_cast<double>(random());
        // Random bit patterns include infinities and NaNs, for which NumberToText throws.
        if (!std::isfinite(value)) continue;
        const QString text = NumberToText(value);
        ASSERT_TRUE(IsNumericText(text)) << Hex(value) << " -> " << text.toStdString();
        const double back = TextToNumber(text);
        // Plain equality would be too strict, since 15 digits do not identify a double: 0.1 + 0.2
        // reads back as 0.3. The second condition is for negative zero, which is written as "0"
        // and would differ from it in sign.
        ASSERT_TRUE(EqualTo15Digits(back, value) || (back == 0 && value == 0))
            << Hex(value) << " -> " << text.toStdString() << " -> " << Hex(back);
    }
}

TEST(NumericText, NothingPassesThatDoesNotConvert) {
    std::mt19937_64 random(7);
    // Mostly characters that occur in numbers, so that random texts are often nearly valid, with a
    // tab, a comma and an x to spoil some.
    const std::string alphabet = "0123456789+-.eE \t,x";
    // Some literals are split after a hex escape, because the escape would otherwise take in the
    // digit that follows it.
    const std::string hostile[] = {
        std::string(100000, '9'),               // overflows
        "0." + std::string(100000, '0') + "1",  // underflows to zero
        std::string(50000, '1') + "e-50000",    // exactly representable in the end
        "\xE2\x80\x8B"
        "1",          // zero-width space
        "1\xC2\xA0",  // non-breaking space
        "\x01"
        "2",
        "1e\x7F",
        "--1",
        "1e",
        ".",
        "1E999",
        "-1E999",
        "1e-",
    };
    // Tests one direction only: rejected texts are skipped, and accepted ones must convert without
    // a throw to a finite value. The messages are cut to 80 characters because some inputs are
    // 100000 long.
    auto check = [](const std::string& text) {
        if (!IsNumericText(text)) return;
        double value = 0;
        ASSERT_NO_THROW(value = TextToNumber(text)) << text.substr(0, 80);
        ASSERT_TRUE(std::isfinite(value)) << text.substr(0, 80);
    };
    for (const std::string& text : hostile) check(text);
    for (int i = 0; i < 100000; ++i) {
        std::string text;
        // Lengths run from 0 to 11, so the empty text is covered too.
        const int length = static_cast<int>(random() % 12);
        for (int j = 0; j < length; ++j) text += alphabet[random() % alphabet.size()];
        check(text);
    }
}

}  // namespace
}  // namespace tarvik
