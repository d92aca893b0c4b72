// The FlatGeobuf features reader on arbitrary bytes, against GDAL's own
// driver on the same bytes: wherever the reader gives an answer of its own
// (an extent with its Z and M ranges, none, or an infinite coordinate) GDAL,
// reading every feature, must give the same, bit for bit; any difference
// aborts. Inputs GDAL
// cannot open as a layer are skipped: the catalog reads a file only once
// GDAL has opened it.

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "fuzz/gdal_feature_scan.h"
#include "import/flatgeobuf/flatgeobuf_features.h"

namespace {

using tarvik::catalog::FlatGeobufFeatures;
using tarvik::fuzzing::GdalFeatureScan;
using tarvik::fuzzing::SameBits;
using tarvik::fuzzing::ScanFeaturesWithGdal;
using Outcome = FlatGeobufFeatures::Outcome;

constexpr const char* kPath = "/vsimem/fuzz_features.fgb";

bool SameRange(const std::optional<tarvik::ValueRange>& a,
               const std::optional<tarvik::ValueRange>& b) {
    if (!a || !b) return !a && !b;
    return SameBits(a->min, b->min) && SameBits(a->max, b->max);
}

[[noreturn]] void Differ(const char* what) {
    std::fprintf(stderr, "features reader and GDAL differ: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    GDALAllRegister();
    CPLSetErrorHandler(CPLQuietErrorHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FlatGeobufFeatures ours = tarvik::catalog::ReadFlatGeobufFeatures(
        std::span<const std::uint8_t>(data, size), [](double) { return true; });
    if (ours.outcome == Outcome::Inconsistent) return 0;
    VSIFCloseL(VSIFileFromMemBuffer(kPath, const_cast<GByte*>(data), vsi_l_offset(size), FALSE));
    const GdalFeatureScan gdal = ScanFeaturesWithGdal(kPath, "FlatGeobuf");
    VSIUnlink(kPath);
    if (gdal.failed && gdal.notFinite < 0 && !gdal.found) {
        // GDAL could not open it as one layer: the catalog never reads it.
        return 0;
    }
    switch (ours.outcome) {
        case Outcome::Found:
            if (gdal.failed || gdal.notFinite >= 0 || !gdal.found) Differ("extent");
            if (!SameBits(ours.extent.MinX, gdal.extent.MinX) ||
                !SameBits(ours.extent.MinY, gdal.extent.MinY) ||
                !SameBits(ours.extent.MaxX, gdal.extent.MaxX) ||
                !SameBits(ours.extent.MaxY, gdal.extent.MaxY))
                Differ("extent bits");
            if (!SameRange(ours.ranges.z, gdal.ranges.z)) Differ("Z range");
            if (!SameRange(ours.ranges.m, gdal.ranges.m)) Differ("M range");
            break;
        case Outcome::NoShapes:
            if (gdal.failed || gdal.notFinite >= 0 || gdal.found) Differ("no shapes");
            break;
        case Outcome::NotFinite:
            if (gdal.notFinite != ours.feature) Differ("not finite");
            break;
        case Outcome::Inconsistent:
        case Outcome::Cancelled:
            break;
    }
    return 0;
}
