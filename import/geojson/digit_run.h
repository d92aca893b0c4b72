#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace tarvik {

// Decimal digits read eight bytes at a time, on little-endian CPUs: the
// digits of a word are found and combined without a multiplication per
// digit, which is what bounds a loop over single digits.
constexpr bool kWordDigits = std::endian::native == std::endian::little;

// The eight bytes from `at`, each a digit's value where it is a digit.
inline std::uint64_t DigitValues(const char* at) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, 8);
    return word ^ 0x3030303030303030u;
}

// How many of those bytes, from the first, are digits (0 to 8).
inline int LeadingDigits(std::uint64_t values) {
    // Bit 7 of each byte set where the byte is no digit: its value is 10 or
    // more, or it had bit 7 set. No carry crosses a byte.
    const std::uint64_t others =
        (((values & 0x7f7f7f7f7f7f7f7fu) + 0x7676767676767676u) | values) & 0x8080808080808080u;
    return others == 0 ? 8 : std::countr_zero(others) / 8;
}

// The first `count` (1 to 8) of those digits as one integer.
inline std::uint64_t LeadingDigitsValue(std::uint64_t values, int count) {
    // The digits moved to the word's high end, zeros before them, then
    // combined in pairs, fours and eights.
    std::uint64_t digits = values << (64 - 8 * count);
    digits = digits * 10 + (digits >> 8);
    return ((((digits & 0x000000ff000000ffu) * (100 + (1000000ull << 32))) +
             (((digits >> 16) & 0x000000ff000000ffu) * (1 + (10000ull << 32)))) >>
            32) &
           0xffffffffu;
}

inline constexpr std::uint64_t kDigitPowers[9] = {1,      10,      100,      1000,     10000,
                                                  100000, 1000000, 10000000, 100000000};

// Reads the decimal digits from `at` up to the first other byte or `end`,
// appending each to `value` (value * 10 + digit, modulo 2^64, as a loop over
// single digits gives), and returns where they stop.
inline const char* ReadDigitRun(const char* at, const char* end, std::uint64_t& value) {
    if constexpr (kWordDigits) {
        while (end - at >= 8) {
            const std::uint64_t values = DigitValues(at);
            const int count = LeadingDigits(values);
            if (count == 0) return at;
            value = value * kDigitPowers[count] + LeadingDigitsValue(values, count);
            at += count;
            if (count < 8) return at;
        }
    }
    for (; at < end && *at >= '0' && *at <= '9'; ++at)
        value = value * 10 + static_cast<unsigned>(*at - '0');
    return at;
}

}  // namespace tarvik
