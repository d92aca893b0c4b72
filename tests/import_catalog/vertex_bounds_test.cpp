// The vectorised bounds of stored vertices, against what GDAL's envelope of
// the same vertices in order gives.

#include "import/shapefile/vertex_bounds.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/import_catalog/true_extent_fixtures.h"

namespace tarvik::catalog {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct BoundsCase {
    const char* name;
    std::vector<double> xy;  // x0 y0 x1 y1 ...
    bool finite;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;  // when finite
};

class VertexBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

std::string Bits(double v) { return std::to_string(std::bit_cast<std::uint64_t>(v)); }

// The bytes as a record stores them, one byte off alignment as a record's
// vertices often are.
TEST_P(VertexBoundsTest, MergesTheVerticesInOrder) {
    const BoundsCase& c = GetParam();
    QByteArray bytes(1 + 8 * qsizetype(c.xy.size()), '\0');
    for (std::size_t i = 0; i < c.xy.size(); ++i)
        testing::PutLittleEndianDouble(bytes, 1 + 8 * qsizetype(i), c.xy[i]);
    VertexBounds bounds;
    MergeVertices({reinterpret_cast<const std::uint8_t*>(bytes.constData()) + 1,
                   std::size_t(bytes.size() - 1)},
                  bounds);
    ASSERT_EQ(bounds.finite, c.finite);
    if (!c.finite) return;
    // Bit for bit: the sign of a zero bound counts.
    EXPECT_EQ(Bits(bounds.minX), Bits(c.minX));
    EXPECT_EQ(Bits(bounds.minY), Bits(c.minY));
    EXPECT_EQ(Bits(bounds.maxX), Bits(c.maxX));
    EXPECT_EQ(Bits(bounds.maxY), Bits(c.maxY));
}

INSTANTIATE_TEST_SUITE_P(
    Vertices, VertexBoundsTest,
    ::testing::Values(
        BoundsCase{"One", {3, -4}, true, 3, -4, 3, -4},
        BoundsCase{"OddCount", {1, 1, -2, 5, 7, -3}, true, -2, -3, 7, 5},
        BoundsCase{
            "ExtremesLast", {0, 0, 1, 1, 2, 2, 3, 3, -1e308, 1e308}, true, -1e308, 0, 3, 1e308},
        BoundsCase{"NegativeZeroFirstKept", {-0.0, -0.0, 0.0, 0.0}, true, -0.0, -0.0, -0.0, -0.0},
        BoundsCase{
            "PositiveZeroFirstKept", {5, 0.0, 0.0, -0.0, -0.0, 1, 9, 2}, true, 0.0, 0.0, 9, 2},
        BoundsCase{"NaNInTheMiddle", {1, 1, kNaN, 2, 3, 3}, false},
        BoundsCase{"NaNY", {1, 1, 2, kNaN}, false},
        BoundsCase{"InfiniteLast", {1, 1, 2, 2, 3, -kInf}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvik::catalog
