#include "import/catalog/vertex_bounds.h"

#include <algorithm>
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
        b.minX = std::min(b.minX, x);
        b.maxX = std::max(b.maxX, x);
        b.minY = std::min(b.minY, y);
        b.maxY = std::max(b.maxY, y);
    }
}

#if defined(__SSE2__)
// One 16-byte load is one vertex, x in the low lane and y in the high, so
// the lanes' minimum and maximum are the bounds. v - v is 0 for a finite v
// and NaN otherwise, and a sum keeps a NaN: one addition tracks finiteness.
// Two sets of accumulators let consecutive vertices overlap in the pipeline.
void MergeSse2(const std::uint8_t* at, std::size_t count, VertexBounds& b) {
    __m128d lo0 = _mm_set_pd(b.minY, b.minX), hi0 = _mm_set_pd(b.maxY, b.maxX);
    __m128d lo1 = lo0, hi1 = hi0;
    __m128d bad = _mm_setzero_pd();
    std::size_t i = 0;
    for (; i + 2 <= count; i += 2, at += 2 * kPairSize) {
        const __m128d v0 = _mm_loadu_pd(reinterpret_cast<const double*>(at));
        const __m128d v1 = _mm_loadu_pd(reinterpret_cast<const double*>(at + kPairSize));
        lo0 = _mm_min_pd(v0, lo0);
        hi0 = _mm_max_pd(v0, hi0);
        lo1 = _mm_min_pd(v1, lo1);
        hi1 = _mm_max_pd(v1, hi1);
        bad = _mm_add_pd(bad, _mm_add_pd(_mm_sub_pd(v0, v0), _mm_sub_pd(v1, v1)));
    }
    if (i < count) {
        const __m128d v = _mm_loadu_pd(reinterpret_cast<const double*>(at));
        lo0 = _mm_min_pd(v, lo0);
        hi0 = _mm_max_pd(v, hi0);
        bad = _mm_add_pd(bad, _mm_sub_pd(v, v));
    }
    alignas(16) double lo[2], hi[2];
    _mm_store_pd(lo, _mm_min_pd(lo0, lo1));
    _mm_store_pd(hi, _mm_max_pd(hi0, hi1));
    b.minX = lo[0];
    b.minY = lo[1];
    b.maxX = hi[0];
    b.maxY = hi[1];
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

}  // namespace tarvik::catalog
