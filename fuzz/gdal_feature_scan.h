#pragma once

// GDAL's own scan of a one-layer dataset's every feature, as the catalog's
// scan takes it: what a direct reader of the same bytes must give bit for bit.

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <bit>
#include <cmath>
#include <cstdint>

#include "analysis/value_ranges.h"
#include "import/catalog/value_ranges_scan.h"

namespace tarvik::fuzzing {

struct GdalFeatureScan {
    bool failed = false;  // GDAL could not open one layer, or raised a failure reading it
    bool found = false;
    std::int64_t notFinite = -1;  // the first feature with an unusable envelope, Z or M
    OGREnvelope extent;
    ZmRanges ranges;
    OGRwkbGeometryType type = wkbUnknown;
};

inline GdalFeatureScan ScanFeaturesWithGdal(const char* path, const char* driver) {
    GdalFeatureScan scan;
    const char* const drivers[] = {driver, nullptr};
    const GDALDatasetUniquePtr dataset(
        GDALDataset::Open(path, GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers));
    if (!dataset || dataset->GetLayerCount() != 1) {
        scan.failed = true;
        return scan;
    }
    OGRLayer& layer = *dataset->GetLayer(0);
    scan.type = layer.GetGeomType();
    CPLErrorReset();
    catalog::ValueRangesScan values;
    while (OGRFeatureUniquePtr feature{layer.GetNextFeature()}) {
        const OGRGeometry* geometry = feature->GetGeometryRef();
        if (geometry == nullptr || geometry->IsEmpty()) continue;
        OGREnvelope part;
        geometry->getEnvelope(&part);
        if (!std::isfinite(part.MinX) || !std::isfinite(part.MinY) || !std::isfinite(part.MaxX) ||
            !std::isfinite(part.MaxY) || !values.add(*geometry)) {
            scan.notFinite = feature->GetFID();
            return scan;
        }
        scan.extent.Merge(part);
        scan.found = true;
    }
    scan.failed = CPLGetLastErrorType() >= CE_Failure;
    scan.ranges = values.ranges();
    return scan;
}

inline bool SameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace tarvik::fuzzing
