/*
 * Checks how an extent becomes a rectangle centred in a square of 4290 twips, and the rounding to
 * 32-bit integers. Rounding is tested alone first, at ties and at both ends of the range. The
 * table then compares complete rectangles, and the last test finds the size at which scaling
 * overflows.
 */
#include "analysis/diagram_geometry.h"

#include <gtest/gtest.h>

#include <string>

#include "analysis/failure.h"

namespace tarvik {
namespace {

// Ties go to the even neighbour, so 2.5 falls to 2 and 3.5 rises to 4. The last two values lie
// outside the range but round to its ends, so they must be accepted.
TEST(RoundToInt32, RoundsHalfToEven) {
    const struct {
        double value;
        std::int32_t rounded;
    } cases[] = {{2.5, 2},
                 {3.5, 4},
                 {0.5, 0},
                 {-2.5, -2},
                 {1997.69, 1998},
                 {2147483647.4, 2147483647},
                 {-2147483648.4, -2147483648}};
    for (const auto& c : cases) EXPECT_EQ(RoundToInt32(c.value, "test"), c.rounded) << c.value;
}

// At the lower end -2147483648.5 would tie to the even -2147483648 and fit; -2147483648.6 rounds
// to one below the range.
TEST(RoundToInt32, OutOfRangeIsAnOverflow) {
    // 2147483647.5 rounds to the even 2147483648, one past the range.
    for (double value : {2147483647.5, -2147483648.6, 1e300}) {
        try {
            RoundToInt32(value, "test");
            FAIL() << value;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.number(), failure_number::kOverflow);
        }
    }
}

struct RectCase {
    const char* name;
    double minX, minY, maxX, maxY, precision;
    DiagramRect expected;
};

// Expected values are left, top, width and height. With the minimum above the maximum, the width
// is -1998 and the left edge is 2145 + 999 = 3144, right of the centre.
const RectCase kRectCases[] = {
    // 10^9 storage units / 2^31 * 4290 = 1997.69 -> 1998; left 2145 - 1998 / 2.
    {"million_wide_at_precision_1000", 0, 0, 1e6, 0, 1000, {2145 - 1998 / 2.0, 2145, 1998, 0}},
    {"whole_domain_fills_the_square", 0, 0, 2147483648.0, 2147483648.0, 1, {0, 0, 4290, 4290}},
    // 1.001e9 / 2^31 * 4290 = 1999.68 -> 2000, and 1997.69 -> 1998.
    {"sizes_per_axis",
     0,
     0,
     1e6,
     1.001e6,
     1000,
     {2145 - 1998 / 2.0, 2145 - 2000 / 2.0, 1998, 2000}},
    // 1.0005e9 / 2^31 * 4290 = 1998.69 -> 1999: the corner sits on a half twip.
    {"odd_size_leaves_a_half_twip", 0, 0, 1.0005e6, 0, 1000, {2145 - 1999 / 2.0, 2145, 1999, 0}},
    {"minimum_above_maximum_is_negative", 1e6, 0, 0, 0, 1000, {2145 + 1998 / 2.0, 2145, -1998, 0}},
    {"empty_extent_is_a_point", 5, 5, 5, 5, 1000, {2145, 2145, 0, 0}},
};

class DiagramRectCases : public ::testing::TestWithParam<RectCase> {};

TEST_P(DiagramRectCases, ScalesAndCentres) {
    const RectCase& c = GetParam();
    // Exact comparison works because halves are exact in a double: 2145 - 999.5 is 1145.5.
    EXPECT_EQ(ComputeDiagramRect(c.minX, c.minY, c.maxX, c.maxY, c.precision), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DiagramRectCases, ::testing::ValuesIn(kRectCases),
                         [](const auto& info) { return std::string(info.param.name); });

// 1.07e15 scales to about 2.138e9, just inside the range, and 1.08e15 to about 2.158e9, beyond it.
TEST(DiagramRect, SizeBeyond32BitsIsAnOverflow) {
    // (2^31 - 0.5) * 2^31 / 4290 ~ 1.075e15 storage units is the limit.
    EXPECT_NO_THROW(ComputeDiagramRect(0, 0, 1.07e15, 0, 1));
    EXPECT_THROW(ComputeDiagramRect(0, 0, 1.08e15, 0, 1), Failure);
    EXPECT_THROW(ComputeDiagramRect(0, 0, 0, 1.08e15, 1), Failure);
}

}  // namespace
}  // namespace tarvik
