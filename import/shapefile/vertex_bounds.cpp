#include "import/shapefile/vertex_bounds.h"

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarvik::catalog {
namespace {

constexpr std::size_t kPairSize = 2 * sizeof(double);

double LittleEndianDouble(const std::uint8_t* at) {
    std::uint64_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&bits, at, sizeof bits);
    } else {
        for (int i = 7; i >= 0; --i) bits = bits << 8 | at[i];
    }
    return std::bit_cast<double>(bits);
}

void MergeScalar(const std::uint8_t* at, std::size_t count, VertexBounds& b) {
    for (std::size_t i = 0; i < count; ++i, at += kPairSize) {
        const double x = LittleEndianDouble(at);
        const double y = LittleEndianDouble(at + sizeof(double));
        b.finite = b.finite && std::isfinite(x) && std::isfinite(y);
        if (x < b.minX) b.minX = x;
        if (x > b.maxX) b.maxX = x;
        if (y < b.minY) b.minY = y;
        if (y > b.maxY) b.maxY = y;
    }
}

#if defined(__SSE2__)
// One 16-byte load is one vertex, x in the low lane and y in the high, so
// the lanes' minimum and maximum are the bounds. v - v is 0 for a finite v
// and NaN otherwise, and a sum keeps a NaN: one addition tracks finiteness.
// The vertices are taken in order and a tie keeps the bound already held, as
// GDAL's envelope does, so that a bound of zero keeps the sign GDAL gives it.
void MergeSse2(const std::uint8_t* at, std::size_t count, VertexBounds& b) {
    __m128d lo = _mm_set_pd(b.minY, b.minX), hi = _mm_set_pd(b.maxY, b.maxX);
    __m128d bad = _mm_setzero_pd();
    for (std::size_t i = 0; i < count; ++i, at += kPairSize) {
        const __m128d v = _mm_loadu_pd(reinterpret_cast<const double*>(at));
        lo = _mm_min_pd(v, lo);  // `lo` when equal
        hi = _mm_max_pd(v, hi);
        bad = _mm_add_pd(bad, _mm_sub_pd(v, v));
    }
    alignas(16) double low[2], high[2];
    _mm_store_pd(low, lo);
    _mm_store_pd(high, hi);
    b.minX = low[0];
    b.minY = low[1];
    b.maxX = high[0];
    b.maxY = high[1];
    b.finite = b.finite && _mm_movemask_pd(_mm_cmpunord_pd(bad, bad)) == 0;
}
#endif

}  // namespace

void MergeVertices(std::span<const std::uint8_t> pairs, VertexBounds& bounds) {
    const std::size_t count = pairs.size() / kPairSize;
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        MergeSse2(pairs.data(), count, bounds);
        return;
    }
#endif
    MergeScalar(pairs.data(), count, bounds);
}

void MergeLater(const VertexBounds& later, VertexBounds& held) {
    held.minX = held.minX < later.minX ? held.minX : later.minX;
    held.minY = held.minY < later.minY ? held.minY : later.minY;
    held.maxX = held.maxX > later.maxX ? held.maxX : later.maxX;
    held.maxY = held.maxY > later.maxY ? held.maxY : later.maxY;
    held.finite = held.finite && later.finite;
}

}  // namespace tarvik::catalog
