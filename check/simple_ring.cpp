#include "check/simple_ring.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tarvik::check {
namespace {

struct Point {
    double x, y;
};

// Consecutive segments whose X strictly rises (or strictly falls): no two
// of them that are not neighbours share an X, so none of those can meet.
struct Chain {
    std::uint32_t first, last;  // segments first..last, in the ring's order
    bool falling;
    double minX, maxX, minY, maxY;
};

// The side of line a-b that c lies on: 1 left, -1 right, 0 on it or too
// close for doubles to tell. The bound widens Shewchuk's first error bound
// of this determinant (3.3e-16 of its terms' sum); terms near underflow,
// where that bound fails, answer 0.
int CertainSide(Point a, Point b, Point c) {
    const double left = (a.x - c.x) * (b.y - c.y);
    const double right = (a.y - c.y) * (b.x - c.x);
    const double sum = std::abs(left) + std::abs(right);
    if (!(sum > 1e-280)) return 0;
    const double determinant = left - right;
    const double bound = 1e-15 * sum;
    if (determinant > bound) return 1;
    if (determinant < -bound) return -1;
    return 0;
}

// Whether segments p and q are certainly apart: both ends of one strictly
// on the same side of the other's line.
bool CertainlyApart(Point p1, Point p2, Point q1, Point q2) {
    const int a = CertainSide(q1, q2, p1);
    if (a != 0 && a == CertainSide(q1, q2, p2)) return true;
    const int c = CertainSide(p1, p2, q1);
    return c != 0 && c == CertainSide(p1, p2, q2);
}

}  // namespace

bool CertainlySimpleRing(std::span<const double> xy) {
    const std::size_t count = xy.size() / 2;
    if (count < 4 || count > std::size_t(UINT32_MAX)) return false;
    const auto at = [&](std::size_t i) { return Point{xy[2 * i], xy[2 * i + 1]}; };
    const auto segments = std::uint32_t(count - 1);
    const Point first = at(0), last = at(segments);
    if (first.x != last.x || first.y != last.y) return false;
    thread_local std::vector<Chain> chains;
    chains.clear();
    // The direction in X of the chain being built; 2 after a segment of
    // constant X, which is a chain of its own.
    int direction = 2;
    for (std::uint32_t i = 0; i < segments; ++i) {
        const Point a = at(i), b = at(i + 1);
        if (!std::isfinite(a.x) || !std::isfinite(a.y)) return false;
        if (a.x == b.x && a.y == b.y) return false;
        const int along = (b.x > a.x) - (b.x < a.x);
        if (along == 0 || along != direction) {
            // Neighbours meet only at their shared vertex unless they fold
            // back along one line, which they cannot within a chain.
            if (i > 0 && CertainSide(at(i - 1), a, b) == 0) return false;
            chains.push_back({i, i, along < 0, std::min(a.x, b.x), std::max(a.x, b.x),
                              std::min(a.y, b.y), std::max(a.y, b.y)});
            direction = along == 0 ? 2 : along;
            continue;
        }
        Chain& chain = chains.back();
        chain.last = i;
        chain.minX = std::min(chain.minX, b.x);
        chain.maxX = std::max(chain.maxX, b.x);
        chain.minY = std::min(chain.minY, b.y);
        chain.maxY = std::max(chain.maxY, b.y);
    }
    if (CertainSide(at(segments - 1), first, at(1)) == 0) return false;
    const auto neighbours = [&](std::uint32_t i, std::uint32_t j) {
        const std::uint32_t low = std::min(i, j), high = std::max(i, j);
        return high == low + 1 || (low == 0 && high == segments - 1);
    };
    // The k-th segment of a chain in rising X.
    const auto nth = [](const Chain& chain, std::uint32_t k) {
        return chain.falling ? chain.last - k : chain.first + k;
    };
    // A segment's ends in X, known from its chain's direction.
    const auto minX = [&](const Chain& chain, std::uint32_t s) {
        return chain.falling ? at(s + 1).x : at(s).x;
    };
    const auto maxX = [&](const Chain& chain, std::uint32_t s) {
        return chain.falling ? at(s).x : at(s + 1).x;
    };
    for (std::size_t c = 0; c < chains.size(); ++c) {
        for (std::size_t d = c + 1; d < chains.size(); ++d) {
            const Chain& a = chains[c];
            const Chain& b = chains[d];
            if (a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY) continue;
            // Every pair of segments whose closed X ranges meet.
            const std::uint32_t aCount = a.last - a.first + 1, bCount = b.last - b.first + 1;
            std::uint32_t from = 0;
            for (std::uint32_t k = 0; k < aCount; ++k) {
                const std::uint32_t s = nth(a, k);
                while (from < bCount && maxX(b, nth(b, from)) < minX(a, s)) ++from;
                for (std::uint32_t l = from; l < bCount && minX(b, nth(b, l)) <= maxX(a, s); ++l) {
                    const std::uint32_t t = nth(b, l);
                    if (neighbours(s, t)) continue;
                    const Point p1 = at(s), p2 = at(s + 1), q1 = at(t), q2 = at(t + 1);
                    if (std::max(p1.y, p2.y) < std::min(q1.y, q2.y) ||
                        std::max(q1.y, q2.y) < std::min(p1.y, p2.y))
                        continue;
                    if (!CertainlyApart(p1, p2, q1, q2)) return false;
                }
            }
        }
    }
    return true;
}

}  // namespace tarvik::check
