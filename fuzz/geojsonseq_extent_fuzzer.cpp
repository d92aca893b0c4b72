// Any bytes, read as a GeoJSON text sequence: no crash, no read past the
// padding, progress only forward within [0, 1], and the same answer, bit for
// bit, on one thread and in chunks of a few bytes on several (the first byte
// picks the size). Where the reader answers, GDAL's GeoJSONSeq driver, given
// the same bytes as a .geojsonl file, finds the same extent and Z range, and
// so does the GeoJSON reader the catalog would fall back to.

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "import/catalog/value_ranges_scan.h"
#include "import/geojson/geojson_extent.h"
#include "import/geojsonseq/geojsonseq_extent.h"

namespace {

using tarvik::GeoJsonExtentResult;
using Status = GeoJsonExtentResult::Status;

bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool Same(const GeoJsonExtentResult& a, const GeoJsonExtentResult& b) {
    return a.status == b.status && SameBits(a.minX, b.minX) && SameBits(a.minY, b.minY) &&
           SameBits(a.maxX, b.maxX) && SameBits(a.maxY, b.maxY) && a.hasZ == b.hasZ &&
           (!a.hasZ || (SameBits(a.minZ, b.minZ) && SameBits(a.maxZ, b.maxZ)));
}

// Whether GDAL opens the bytes, the envelope of its features' geometries
// and their Z range as the catalog's scan takes it.
struct GdalScan {
    bool opened = false;
    bool hasExtent = false;
    OGREnvelope extent;
    bool rangesFinite = true;
    tarvik::ZmRanges ranges;
};

GdalScan ScanWithGdal(const std::uint8_t* data, std::size_t size) {
    static const bool registered = [] {
        GDALAllRegister();
        CPLSetErrorHandler(CPLQuietErrorHandler);
        return true;
    }();
    (void)registered;
    const char* path = "/vsimem/fuzz_sequence.geojsonl";
    VSIFCloseL(VSIFileFromMemBuffer(path, const_cast<GByte*>(data), size, FALSE));
    GdalScan scan;
    {
        const char* const drivers[] = {"GeoJSONSeq", nullptr};
        const GDALDatasetUniquePtr dataset(
            GDALDataset::Open(path, GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
        scan.opened = dataset != nullptr;
        if (dataset) {
            tarvik::catalog::ValueRangesScan values;
            for (OGRLayer* layer : dataset->GetLayers()) {
                for (const auto& feature : *layer) {
                    const OGRGeometry* geometry = feature->GetGeometryRef();
                    if (geometry == nullptr || geometry->IsEmpty()) continue;
                    if (!values.add(*geometry)) scan.rangesFinite = false;
                    OGREnvelope envelope;
                    geometry->getEnvelope(&envelope);
                    if (!scan.hasExtent) {
                        scan.extent = envelope;
                        scan.hasExtent = true;
                    } else {
                        scan.extent.Merge(envelope);
                    }
                }
            }
            scan.ranges = values.ranges();
        }
    }
    VSIUnlink(path);
    return scan;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvik;
    // An exact-size copy, so the sanitizer sees any read beyond the padding.
    std::vector<char> padded(size + GeoJsonBufferPadding(), ' ');
    if (size > 0) std::memcpy(padded.data(), data, size);
    GeoJsonExtentResult results[2];
    for (int run = 0; run < 2; ++run) {
        GeoJsonSeqReadOptions options;
        options.threads = run == 0 ? 1 : 3;
        options.chunkBytes = run == 0 ? 0 : 1 + (size > 0 ? data[0] % 16 : 0);
        double last = -1;
        results[run] = ReadGeoJsonSeqExtentFromBuffer(
            padded.data(), size,
            [&last](double fraction) {
                if (!(fraction >= last && fraction >= 0 && fraction <= 1)) std::abort();
                last = fraction;
                return true;
            },
            options);
    }
    const GeoJsonExtentResult& ours = results[0];
    if (!Same(ours, results[1])) std::abort();
    if (ours.status == Status::Cancelled || ours.status == Status::Failed) std::abort();
    if (ours.status != Status::Extent && ours.status != Status::NoGeometry) return 0;
    if (!Same(ours, ReadGeoJsonExtentFromBuffer(padded.data(), size, nullptr))) std::abort();
    // Which driver takes a file is GDAL's guess from its first bytes; where
    // it takes none, there is no extent to compare.
    const GdalScan gdal = ScanWithGdal(data, size);
    if (!gdal.opened) return 0;
    if (ours.status == Status::NoGeometry) {
        if (gdal.hasExtent) std::abort();
        return 0;
    }
    if (!gdal.hasExtent || !SameBits(ours.minX, gdal.extent.MinX) ||
        !SameBits(ours.minY, gdal.extent.MinY) || !SameBits(ours.maxX, gdal.extent.MaxX) ||
        !SameBits(ours.maxY, gdal.extent.MaxY))
        std::abort();
    const std::optional<tarvik::ValueRange>& z = gdal.ranges.z;
    if (!gdal.rangesFinite || gdal.ranges.m || ours.hasZ != z.has_value() ||
        (z && (!SameBits(ours.minZ, z->min) || !SameBits(ours.maxZ, z->max))))
        std::abort();
    return 0;
}
