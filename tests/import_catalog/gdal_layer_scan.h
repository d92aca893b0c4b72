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

#include "import/catalog/catalog.h"

namespace tarvik::testing {

struct LayerScan {
    std::optional<catalog::Extent> extent;  // nothing without a geometry
    std::optional<GIntBig> notFinite;       // the feature whose bounds are not finite
};

// Stops, with what it has, once `failed` says GDAL raised a failure.
inline LayerScan ScanLayer(OGRLayer& layer, const std::function<bool()>& failed) {
    LayerScan scan;
    OGREnvelope all;
    bool found = false;
    for (const OGRFeatureUniquePtr& feature : layer) {
        if (failed()) return scan;
        const OGRGeometry* geometry = feature->GetGeometryRef();
        if (geometry == nullptr || geometry->IsEmpty()) continue;
        OGREnvelope part;
        geometry->getEnvelope(&part);
        if (!std::isfinite(part.MinX) || !std::isfinite(part.MinY) || !std::isfinite(part.MaxX) ||
            !std::isfinite(part.MaxY)) {
            scan.notFinite = feature->GetFID();
            return scan;
        }
        all.Merge(part);
        found = true;
    }
    if (found) scan.extent = catalog::Extent{all.MinX, all.MinY, all.MaxX, all.MaxY};
    return scan;
}

// The bounds' bits, which tell a zero's sign apart.
inline std::vector<std::uint64_t> ExtentBits(const catalog::Extent& e) {
    return {std::bit_cast<std::uint64_t>(e.minX), std::bit_cast<std::uint64_t>(e.minY),
            std::bit_cast<std::uint64_t>(e.maxX), std::bit_cast<std::uint64_t>(e.maxY)};
}

}  // namespace tarvik::testing
