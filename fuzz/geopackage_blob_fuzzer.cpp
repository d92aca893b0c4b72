// The GeoPackage blob parser on arbitrary bytes, held to GDAL's reading of
// the same WKB wherever it answers: the bounds it finds are the envelope and
// the Z and M ranges of the geometry GDAL's own parser makes, to the bit; an
// empty answer is an empty geometry; an infinite one is a geometry whose
// bounds are not finite. Where it leaves the blob to GDAL nothing is held.

#include <cpl_error.h>
#include <ogr_geometry.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>

#include "import/catalog/value_ranges_scan.h"
#include "import/geopackage/geometry_blob.h"

namespace {

using tarvik::geopackage::AxisBounds;
using tarvik::geopackage::BlobBounds;
using tarvik::geopackage::BlobRead;

// The header's length as GDAL reads it: 8 bytes and 0, 2, 3, 3 or 4
// min/max pairs, as flags bits 1 to 3 say.
std::size_t GdalHeaderLength(const std::uint8_t* data) {
    static constexpr std::size_t kPairs[] = {0, 2, 3, 3, 4};
    return 8 + 16 * kPairs[(data[3] >> 1) & 7];
}

void Check(bool held) {
    if (!held) std::abort();
}

bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void CheckRange(const AxisBounds& ours, const std::optional<tarvik::ValueRange>& gdal) {
    Check(ours.any == gdal.has_value());
    if (gdal) Check(SameBits(ours.min, gdal->min) && SameBits(ours.max, gdal->max));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CPLSetErrorHandler(CPLQuietErrorHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BlobBounds bounds;
    const BlobRead read = tarvik::geopackage::ReadGeometryBlob({data, size}, bounds);
    if (read == BlobRead::Inconsistent) return 0;
    const std::size_t header = GdalHeaderLength(data);
    OGRGeometry* raw = nullptr;
    Check(OGRGeometryFactory::createFromWkb(data + header, nullptr, &raw, size - header) ==
          OGRERR_NONE);
    const std::unique_ptr<OGRGeometry> geometry(raw);
    if (read == BlobRead::Nothing) {
        Check(geometry->IsEmpty());
        return 0;
    }
    Check(!geometry->IsEmpty());
    OGREnvelope envelope;
    geometry->getEnvelope(&envelope);
    tarvik::catalog::ValueRangesScan values;
    const bool finite = values.add(*geometry) && std::isfinite(envelope.MinX) &&
                        std::isfinite(envelope.MinY) && std::isfinite(envelope.MaxX) &&
                        std::isfinite(envelope.MaxY);
    if (read == BlobRead::NotFinite) {
        Check(!finite);
        return 0;
    }
    Check(finite);
    Check(SameBits(bounds.x.min, envelope.MinX) && SameBits(bounds.x.max, envelope.MaxX) &&
          SameBits(bounds.y.min, envelope.MinY) && SameBits(bounds.y.max, envelope.MaxY));
    CheckRange(bounds.z, values.ranges().z);
    CheckRange(bounds.m, values.ranges().m);
    return 0;
}
