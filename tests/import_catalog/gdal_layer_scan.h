#pragma once

// GDAL's own scan of a layer, every feature's geometry in turn: the answer a
// direct reader of the layer's files must give bit for bit.

#include <ogrsf_frmts.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "analysis/value_ranges.h"
#include "import/catalog/catalog.h"
#include "import/catalog/value_ranges_scan.h"

namespace tarvik::testing {

struct LayerScan {
    std::optional<catalog::Extent> extent;  // nothing without a geometry
    std::optional<GIntBig> notFinite;       // the feature whose bounds or Z or M are not finite
    ZmRanges ranges;                        // as the catalog's scan takes them
    // The Z range of GDAL's own 3D envelopes, to hold the ranges against.
    std::optional<ValueRange> envelopeZ;
};

// Stops, with what it has, once `failed` says GDAL raised a failure.
inline LayerScan ScanLayer(OGRLayer& layer, const std::function<bool()>& failed) {
    LayerScan scan;
    OGREnvelope all;
    OGREnvelope3D all3D;
    catalog::ValueRangesScan values;
    bool found = false;
    for (const OGRFeatureUniquePtr& feature : layer) {
        if (failed()) return scan;
        const OGRGeometry* geometry = feature->GetGeometryRef();
        if (geometry == nullptr || geometry->IsEmpty()) continue;
        OGREnvelope part;
        geometry->getEnvelope(&part);
        if (!std::isfinite(part.MinX) || !std::isfinite(part.MinY) || !std::isfinite(part.MaxX) ||
            !std::isfinite(part.MaxY) || !values.add(*geometry)) {
            scan.notFinite = feature->GetFID();
            return scan;
        }
        all.Merge(part);
        if (geometry->Is3D()) {
            OGREnvelope3D part3D;
            geometry->getEnvelope(&part3D);
            all3D.Merge(part3D);
        }
        found = true;
    }
    if (found) scan.extent = catalog::Extent{all.MinX, all.MinY, all.MaxX, all.MaxY};
    scan.ranges = values.ranges();
    if (all3D.IsInit()) scan.envelopeZ = ValueRange{all3D.MinZ, all3D.MaxZ};
    return scan;
}

// The bounds' bits, which tell a zero's sign apart.
inline std::vector<std::uint64_t> ExtentBits(const catalog::Extent& e) {
    return {std::bit_cast<std::uint64_t>(e.minX), std::bit_cast<std::uint64_t>(e.minY),
            std::bit_cast<std::uint64_t>(e.maxX), std::bit_cast<std::uint64_t>(e.maxY)};
}

}  // namespace tarvik::testing
