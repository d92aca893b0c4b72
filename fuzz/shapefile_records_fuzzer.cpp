// The shapefile records reader on arbitrary .shp and .shx bytes: one input
// holds both, split where its first four bytes say. Wherever the reader
// gives an answer of its own (an extent with its Z and M ranges, none, or
// an infinite coordinate) GDAL's driver, reading every feature of the same
// files, must give the same, bit for bit; any difference aborts. Files GDAL
// cannot open as a layer are skipped: the catalog reads a layer only once
// GDAL has opened it.

#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "fuzz/gdal_feature_scan.h"
#include "import/shapefile/shapefile_records.h"

namespace {

using tarvik::catalog::MeasureBounds;
using tarvik::catalog::ShapefileRecords;
using tarvik::fuzzing::GdalFeatureScan;
using tarvik::fuzzing::SameBits;
using tarvik::fuzzing::ScanFeaturesWithGdal;
using Outcome = ShapefileRecords::Outcome;

constexpr const char* kShp = "/vsimem/fuzz_records.shp";
constexpr const char* kShx = "/vsimem/fuzz_records.shx";

bool SameRange(const MeasureBounds& ours, const std::optional<tarvik::ValueRange>& gdal) {
    if (!ours.any || !gdal) return !ours.any && !gdal;
    return SameBits(ours.min, gdal->min) && SameBits(ours.max, gdal->max);
}

[[noreturn]] void Differ(const char* what) {
    std::fprintf(stderr, "records reader and GDAL differ: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    GDALAllRegister();
    CPLSetErrorHandler(CPLQuietErrorHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::span<const std::uint8_t> rest(data + 4, size - 4);
    const std::uint32_t split = (std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                                 std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24) %
                                std::uint32_t(rest.size() + 1);
    const std::span<const std::uint8_t> shp = rest.first(split), shx = rest.subspan(split);
    const ShapefileRecords ours =
        tarvik::catalog::ReadShapefileRecords(shp, shx, {}, [](double) { return true; });
    if (ours.outcome == Outcome::Inconsistent) return 0;
    VSIFCloseL(VSIFileFromMemBuffer(kShp, const_cast<GByte*>(shp.data()), shp.size(), FALSE));
    VSIFCloseL(VSIFileFromMemBuffer(kShx, const_cast<GByte*>(shx.data()), shx.size(), FALSE));
    const GdalFeatureScan gdal = ScanFeaturesWithGdal(kShp, "ESRI Shapefile");
    VSIUnlink(kShp);
    VSIUnlink(kShx);
    if (gdal.failed && gdal.notFinite < 0 && !gdal.found) return 0;
    switch (ours.outcome) {
        case Outcome::Found:
            if (gdal.failed || gdal.notFinite >= 0 || !gdal.found) Differ("extent");
            if (!SameBits(ours.extent.MinX, gdal.extent.MinX) ||
                !SameBits(ours.extent.MinY, gdal.extent.MinY) ||
                !SameBits(ours.extent.MaxX, gdal.extent.MaxX) ||
                !SameBits(ours.extent.MaxY, gdal.extent.MaxY))
                Differ("extent bits");
            // The catalog takes the ranges only where GDAL declares the
            // values the records hold; elsewhere its scan reads them.
            if (ours.z.any == bool(wkbHasZ(gdal.type)) && ours.m.any == bool(wkbHasM(gdal.type))) {
                if (!SameRange(ours.z, gdal.ranges.z)) Differ("Z range");
                if (!SameRange(ours.m, gdal.ranges.m)) Differ("M range");
            }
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
