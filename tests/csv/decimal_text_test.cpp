// Coordinates converted from text as GDAL's C-locale strtod converts them,
// and the texts GDAL reads its own way refused.
#include "import/csv/decimal_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace tarvik::csv {
namespace {

// True only when the conversion succeeds and the cursor has moved to the end of the text, so a
// number followed by leftovers counts as refused here whether ReadDecimal fails or just stops
// early, as with "1.5x".
bool Read(const std::string& text, double& value) {
    const char* cursor = text.data();
    return ReadDecimal(cursor, text.data() + text.size(), value) &&
           cursor == text.data() + text.size();
}

// Holds no expected value: the test asks strtod for it at run time.
struct Accepted {
    const char* name;
    const char* text;
};

class DecimalAccepted : public ::testing::TestWithParam<Accepted> {};

TEST_P(DecimalAccepted, EqualsStrtodBitForBit) {
    double value = 0;
    ASSERT_TRUE(Read(GetParam().text, value)) << GetParam().text;
    // Bits are compared because == would take -0.0 for 0.0 and let a lost sign through.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(value),
              std::bit_cast<std::uint64_t>(std::strtod(GetParam().text, nullptr)))
        << GetParam().text;
}

// "halfway_case" is 2^53 + 1, which lies midway between the doubles 9007199254740992 and
// 9007199254740994; ties go to the even significand, so the first is expected. The names become
// part of the test names, so they must be unique within the list and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalAccepted,
    ::testing::Values(Accepted{"integer", "42"}, Accepted{"negative_fraction", "-79.2468"},
                      Accepted{"zero", "0"}, Accepted{"leading_zeros", "007.50"},
                      Accepted{"tiny_fraction", "0.000000000000000000001"},
                      Accepted{"nineteen_digits", "1234567890123456789"},
                      Accepted{"twenty_five_digits", "1234567890.123456789012345"},
                      Accepted{"halfway_case", "9007199254740993"}, Accepted{"exponent", "1e5"},
                      Accepted{"signed_exponent", "-2.5E+07"},
                      Accepted{"negative_exponent", "3.25e-300"},
                      Accepted{"largest_double", "1.7976931348623157e308"},
                      Accepted{"exponent_with_zeros", "1e0000000000000003"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Refused {
    const char* name;
    const char* text;
};

class DecimalRefused : public ::testing::TestWithParam<Refused> {};

TEST_P(DecimalRefused, LeftToGdal) {
    double value = 0;
    EXPECT_FALSE(Read(GetParam().text, value)) << GetParam().text;
}

// The last text is refused for its length, not its value: it means 5, and the shorter "007.50"
// shows that leading zeros alone are accepted.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecimalRefused,
    ::testing::Values(Refused{"plus_sign", "+1"}, Refused{"bare_fraction", ".5"},
                      Refused{"bare_point", "5."}, Refused{"hexadecimal", "0x1p3"},
                      Refused{"infinity", "inf"}, Refused{"nan", "nan"},
                      Refused{"negative_nan", "-nan"}, Refused{"overflow", "1e400"},
                      Refused{"underflow", "1e-400"}, Refused{"negative_zero", "-0.0"},
                      Refused{"empty", ""}, Refused{"minus_alone", "-"},
                      Refused{"exponent_without_digits", "1e"}, Refused{"comma_decimal", "1,5"},
                      Refused{"trailing_letter", "1.5x"}, Refused{"leading_space", " 1"},
                      Refused{"longer_than_gdal_tokens",
                              "0000000000000000000000000000000000000000000000000000000000000005"}),
    [](const auto& info) { return std::string(info.param.name); });

// Random plain texts of every length of mantissa and exponent, fast path
// and general conversion alike.
TEST(DecimalText, RandomTextsEqualStrtod) {
    std::mt19937_64 random(20270101);
    // With up to 24 whole digits, exponents from -330 to 310 reach past both ends of a double's
    // range, so overflow and underflow both occur.
    std::uniform_int_distribution<int> digit(0, 9), length(1, 24), coin(0, 1), exponent(-330, 310);
    for (int i = 0; i < 200000; ++i) {
        std::string text = coin(random) ? "-" : "";
        // The first digit is 1 to 9, so there are no leading zeros and strtod can return zero only
        // by underflow.
        text += char('1' + digit(random) % 9);
        for (int n = length(random) - 1; n > 0; --n) text += char('0' + digit(random));
        if (coin(random)) {
            text += '.';
            for (int n = length(random); n > 0; --n) text += char('0' + digit(random));
        }
        // Every fourth text gets an exponent; the others lie between 1 and 1e24 in magnitude, so
        // range never excuses refusing them.
        if (i % 4 == 0) text += "e" + std::to_string(exponent(random));
        double value = 0;
        const double expected = std::strtod(text.c_str(), nullptr);
        const bool alone = Read(text, value);
        {
            // Followed by more of a geometry's text, as inside a field: the
            // same answer, and the number ends where it did.
            static constexpr char kNext[] = " ,).e-x";
            // The index runs through the seven characters and never reaches the terminating null.
            // As 4 and 7 share no factor, each character follows texts with and without an
            // exponent.
            const std::string more =
                text + kNext[std::size_t(i) % 7] + "12345678901234567890 12345678901234567890";
            const char* cursor = more.data();
            double followed = 0;
            const bool read = ReadDecimal(cursor, more.data() + more.size(), followed);
            const char next = more[text.size()];
            const bool exponented = text.find('e') != std::string::npos;
            // Here the added text really extends the number: "12" followed by "." and digits is a
            // longer number, while "1.5" followed by "." still ends after the 5.
            const bool continues =
                (next == 'e' && !exponented) ||
                (next == '.' && !exponented && text.find('.') == std::string::npos);
            if (!continues) {
                // Also holds for refused texts: what is refused alone must not be read to the same
                // end when more follows.
                ASSERT_EQ(read && cursor == more.data() + text.size(), alone) << more;
                if (alone) {
                    ASSERT_EQ(std::bit_cast<std::uint64_t>(followed),
                              std::bit_cast<std::uint64_t>(value))
                        << more;
                }
            }
        }
        if (!alone) {
            // Refused only where strtod gives no finite non-zero value, or
            // beyond GDAL's token length.
            EXPECT_TRUE(text.size() > kMaxDecimalText || expected == 0 ||
                        std::abs(expected) == HUGE_VAL ||
                        std::abs(expected) < 2.2250738585072014e-308)
                << text;
            continue;
        }
        ASSERT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(expected))
            << text;
    }
}

}  // namespace
}  // namespace tarvik::csv
