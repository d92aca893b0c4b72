#include "import/geopackage/geometry_blob.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace tarvik::geopackage {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::size_t kHeaderSize = 8;
// GDAL refuses a collection nested this deep (the outermost at depth 0).
constexpr int kCollectionDepthLimit = 32;

constexpr std::uint32_t kPoint = 1, kLineString = 2, kPolygon = 3, kMultiPoint = 4,
                        kMultiLineString = 5, kMultiPolygon = 6, kCollection = 7;

struct Kind {
    std::uint32_t type = 0;  // 0: not one this reader takes
    bool z = false;
    bool m = false;
};

// A type code as GDAL reads it: ISO (1000 Z, 2000 M, 3000 ZM) or the simple
// type with the high Z and M bits. Curves, surfaces, triangles and every
// other form are left to GDAL.
Kind KindOf(std::uint32_t code) {
    constexpr std::uint32_t kZBit = 0x80000000u, kMBit = 0x40000000u;
    if (code & (kZBit | kMBit)) {
        const std::uint32_t base = code & ~(kZBit | kMBit);
        if (base < kPoint || base > kCollection) return {};
        return {base, (code & kZBit) != 0, (code & kMBit) != 0};
    }
    const std::uint32_t base = code % 1000, dims = code / 1000;
    if (base < kPoint || base > kCollection || dims > 3) return {};
    return {base, dims == 1 || dims == 3, dims == 2 || dims == 3};
}

constexpr std::uint64_t kExponentBits = 0x7ff0000000000000u;

template <bool Swap>
double LoadDouble(const std::uint8_t* at, bool& notFinite) {
    std::uint64_t v = 0;
    std::memcpy(&v, at, 8);
    if constexpr (Swap) v = __builtin_bswap64(v);
    notFinite |= (v & kExponentBits) == kExponentBits;
    return std::bit_cast<double>(v);
}

// Keeps the first of equal values, as AxisBounds::add, with the bounds in
// registers: the vertices of a blob are nearly all its bytes.
struct RunAxis {
    double min, max;
    explicit RunAxis(const AxisBounds& axis) : min(axis.min), max(axis.max) {}
    void add(double value) {
        min = value < min ? value : min;
        max = value > max ? value : max;
    }
    void store(AxisBounds& axis) const {
        axis.min = min;
        axis.max = max;
        axis.any = true;
    }
};

// The bounds of `n` (at least one) vertices from `at`, in their order;
// true when one of their coordinates is not finite.
template <bool Z, bool M, bool Swap>
bool AddRun(const std::uint8_t* at, std::uint32_t n, BlobBounds& bounds) {
    constexpr std::size_t kWidth = 8 * (2 + (Z ? 1 : 0) + (M ? 1 : 0));
    RunAxis x(bounds.x), y(bounds.y), z(bounds.z), m(bounds.m);
    bool notFinite = false;
    for (const std::uint8_t* end = at + n * kWidth; at != end; at += kWidth) {
        x.add(LoadDouble<Swap>(at, notFinite));
        y.add(LoadDouble<Swap>(at + 8, notFinite));
        if constexpr (Z) z.add(LoadDouble<Swap>(at + 16, notFinite));
        if constexpr (M) m.add(LoadDouble<Swap>(at + (Z ? 24 : 16), notFinite));
    }
    x.store(bounds.x);
    y.store(bounds.y);
    if constexpr (Z) z.store(bounds.z);
    if constexpr (M) m.store(bounds.m);
    return notFinite;
}

using Run = bool (*)(const std::uint8_t*, std::uint32_t, BlobBounds&);

// By byte swap, Z, M.
constexpr Run kRuns[2][2][2] = {{{AddRun<false, false, false>, AddRun<false, true, false>},
                                 {AddRun<true, false, false>, AddRun<true, true, false>}},
                                {{AddRun<false, false, true>, AddRun<false, true, true>},
                                 {AddRun<true, false, true>, AddRun<true, true, true>}}};

// The WKB of one blob, read front to back.
class Wkb {
  public:
    explicit Wkb(Bytes bytes) : bytes_(bytes) {}

    bool sawNaN = false;
    bool sawInfinity = false;

    // One geometry, with its byte order and type, into `bounds`, which are
    // its own; `parent` is the kind of the collection holding it (none at
    // the top), whose dimensions it must share.
    bool geometry(const Kind* parent, int depth, BlobBounds& bounds, bool& anyVertex) {
        if (!has(5)) return false;
        const std::uint8_t order = bytes_[at_];
        if (order > 1) return false;
        little_ = order == 1;
        ++at_;
        const Kind kind = KindOf(u32());
        if (kind.type == 0 || (kind.type >= kMultiPoint && depth >= kCollectionDepthLimit))
            return false;
        if (parent != nullptr) {
            if (kind.z != parent->z || kind.m != parent->m) return false;
            const std::uint32_t member = parent->type == kMultiPoint        ? kPoint
                                         : parent->type == kMultiLineString ? kLineString
                                         : parent->type == kMultiPolygon    ? kPolygon
                                                                            : 0;
            if (member != 0 && kind.type != member) return false;
        }
        const std::size_t width = 2 + (kind.z ? 1 : 0) + (kind.m ? 1 : 0);
        switch (kind.type) {
            case kPoint:
                return point(kind, width, bounds, anyVertex);
            case kLineString:
                return points(kind, width, bounds, anyVertex);
            case kPolygon: {
                std::uint32_t rings = 0;
                if (!count(rings, 4)) return false;
                for (std::uint32_t i = 0; i < rings; ++i) {
                    BlobBounds ring;
                    if (!points(kind, width, ring, anyVertex)) return false;
                    bounds.merge(ring);
                }
                return true;
            }
            default: {
                std::uint32_t parts = 0;
                if (!count(parts, 9)) return false;  // a part has at least its order and type
                for (std::uint32_t i = 0; i < parts; ++i) {
                    BlobBounds part;
                    if (!geometry(&kind, depth + 1, part, anyVertex)) return false;
                    bounds.merge(part);
                }
                return true;
            }
        }
    }

  private:
    bool has(std::size_t n) const { return n <= bytes_.size() - at_; }

    std::uint32_t u32() {
        std::uint32_t v = 0;
        std::memcpy(&v, bytes_.data() + at_, 4);
        at_ += 4;
        return little_ == (std::endian::native == std::endian::little) ? v : __builtin_bswap32(v);
    }

    double f64(std::size_t offset) const {
        std::uint64_t v = 0;
        std::memcpy(&v, bytes_.data() + offset, 8);
        if (little_ != (std::endian::native == std::endian::little)) v = __builtin_bswap64(v);
        return std::bit_cast<double>(v);
    }

    // A count of items of at least `itemSize` bytes each, which must fit in
    // what is left (GDAL reads the count as a signed integer).
    bool count(std::uint32_t& n, std::size_t itemSize) {
        if (!has(4)) return false;
        n = u32();
        return n <= 0x7fffffffu && std::uint64_t(n) * itemSize <= bytes_.size() - at_;
    }

    void note(double v) {
        if (std::isnan(v))
            sawNaN = true;
        else if (std::isinf(v))
            sawInfinity = true;
    }

    void vertex(const Kind& kind, std::size_t at, BlobBounds& bounds) {
        const double x = f64(at), y = f64(at + 8);
        note(x);
        note(y);
        bounds.x.add(x);
        bounds.y.add(y);
        std::size_t next = at + 16;
        if (kind.z) {
            const double z = f64(next);
            note(z);
            bounds.z.add(z);
            next += 8;
        }
        if (kind.m) {
            const double m = f64(next);
            note(m);
            bounds.m.add(m);
        }
    }

    // A point whose x and y are both NaN is GDAL's empty point, whatever
    // its Z and M.
    bool point(const Kind& kind, std::size_t width, BlobBounds& bounds, bool& anyVertex) {
        if (!has(8 * width)) return false;
        if (!(std::isnan(f64(at_)) && std::isnan(f64(at_ + 8)))) {
            vertex(kind, at_, bounds);
            anyVertex = true;
        }
        at_ += 8 * width;
        return true;
    }

    bool points(const Kind& kind, std::size_t width, BlobBounds& bounds, bool& anyVertex) {
        std::uint32_t n = 0;
        if (!count(n, 8 * width)) return false;
        if (n == 0) return true;
        const bool swap = little_ != (std::endian::native == std::endian::little);
        if (kRuns[swap][kind.z][kind.m](bytes_.data() + at_, n, bounds)) {
            // Rare: which kind of value it was decides the outcome.
            for (std::size_t i = 0; i < std::size_t(n) * width; ++i) note(f64(at_ + 8 * i));
        }
        at_ += std::size_t(n) * 8 * width;
        anyVertex = true;
        return true;
    }

    Bytes bytes_;
    std::size_t at_ = 0;
    bool little_ = true;
};

// The header's length, from its envelope indicator, or 0 when GDAL would
// not read the blob as a GeoPackage geometry or it is an extended one.
std::size_t HeaderLength(Bytes blob) {
    if (blob.size() < kHeaderSize || blob[0] != 'G' || blob[1] != 'P' || blob[2] != 0) return 0;
    const std::uint8_t flags = blob[3];
    if (flags & 0x20) return 0;  // extended: the body is another format's
    static constexpr std::size_t kEnvelopeDoubles[] = {0, 4, 6, 6, 8};
    const unsigned envelope = (flags >> 1) & 0x07;
    if (envelope > 4) return 0;
    const std::size_t length = kHeaderSize + 8 * kEnvelopeDoubles[envelope];
    return blob.size() < length ? 0 : length;
}

}  // namespace

BlobRead ReadGeometryBlob(Bytes blob, BlobBounds& bounds) {
    const std::size_t header = HeaderLength(blob);
    if (header == 0) return BlobRead::Inconsistent;
    // GDAL reads the WKB whatever the header's empty flag says.
    Wkb wkb(blob.subspan(header));
    BlobBounds own;
    bool anyVertex = false;
    if (!wkb.geometry(nullptr, 0, own, anyVertex) || wkb.sawNaN) return BlobRead::Inconsistent;
    if (wkb.sawInfinity) return BlobRead::NotFinite;
    if (!anyVertex) return BlobRead::Nothing;
    bounds.merge(own);
    return BlobRead::Vertices;
}

}  // namespace tarvik::geopackage
