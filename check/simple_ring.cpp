#include "check/simple_ring.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tarvik::check {
namespace {

struct Point {
    double x, y;
};

struct Segment {
    double minX, maxX, minY, maxY;
    std::uint32_t index;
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
    if (count < 4) return false;
    const auto at = [&](std::size_t i) { return Point{xy[2 * i], xy[2 * i + 1]}; };
    const std::size_t segments = count - 1;
    thread_local std::vector<Segment> sorted;
    sorted.clear();
    for (std::size_t i = 0; i < segments; ++i) {
        const Point a = at(i), b = at(i + 1);
        if (!std::isfinite(a.x) || !std::isfinite(a.y)) return false;
        if (a.x == b.x && a.y == b.y) return false;
        sorted.push_back({std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y),
                          std::max(a.y, b.y), std::uint32_t(i)});
    }
    const Point first = at(0), last = at(segments);
    if (first.x != last.x || first.y != last.y) return false;
    // Neighbours meet only at their shared vertex unless they fold back
    // along one line.
    for (std::size_t i = 0; i < segments; ++i) {
        const std::size_t next = (i + 1) % segments;
        if (CertainSide(at(i), at(i + 1), at(next + 1)) == 0) return false;
    }
    // Every other pair whose boxes meet, boxes closed, found by a sweep in X.
    std::sort(sorted.begin(), sorted.end(),
              [](const Segment& a, const Segment& b) { return a.minX < b.minX; });
    thread_local std::vector<const Segment*> active;
    active.clear();
    for (const Segment& segment : sorted) {
        std::erase_if(active, [&](const Segment* open) { return open->maxX < segment.minX; });
        for (const Segment* open : active) {
            if (open->maxY < segment.minY || segment.maxY < open->minY) continue;
            const std::uint32_t i = std::min(open->index, segment.index);
            const std::uint32_t j = std::max(open->index, segment.index);
            if (j == i + 1 || (i == 0 && j == segments - 1)) continue;
            if (!CertainlyApart(at(i), at(i + 1), at(j), at(j + 1))) return false;
        }
        active.push_back(&segment);
    }
    return true;
}

}  // namespace tarvik::check
