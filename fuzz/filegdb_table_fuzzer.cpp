// The file geodatabase table reader on arbitrary .gdbtable and .gdbtablx
// bytes (one input holds both, split where its first four bytes say),
// checked against GDAL: whenever the reader finds an extent, GDAL's own
// scan of the same table, without the attributes as the extent's own scan
// reads it, must read every feature without failing and give that extent,
// and the Z and M ranges of its geometries, bit for bit.

#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "import/catalog/value_ranges_scan.h"
#include "import/filegdb/filegdb_extent.h"

namespace {

using tarvik::catalog::FileGdbTableExtent;
using tarvik::catalog::FileGdbValueRange;

void WriteFile(const char* path, std::span<const std::uint8_t> bytes) {
    VSILFILE* file = VSIFOpenL(path, "wb");
    if (file == nullptr) std::abort();
    VSIFWriteL(bytes.data(), 1, bytes.size(), file);
    VSIFCloseL(file);
}

// GDAL's first failure in the scan; empty when there is none.
void CPL_STDCALL NoteFailure(CPLErr level, CPLErrorNum, const char* message) {
    auto* failure = static_cast<std::string*>(CPLGetErrorHandlerUserData());
    if (level >= CE_Failure && failure->empty()) *failure = message;
}

bool Same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool SameRange(const std::optional<FileGdbValueRange>& ours,
               const std::optional<tarvik::ValueRange>& gdal) {
    if (!ours || !gdal) return !ours && !gdal;
    return Same(ours->min, gdal->min) && Same(ours->max, gdal->max);
}

// GDAL's scan of the table; aborts unless it reads every feature and gives
// our extent and ranges.
void CheckWithGdal(std::span<const std::uint8_t> table, std::span<const std::uint8_t> tablx,
                   const FileGdbTableExtent& ours) {
    const OGREnvelope& extent = ours.extent;
    constexpr const char* kTable = "/vsimem/fuzz/a00000009.gdbtable";
    constexpr const char* kTablx = "/vsimem/fuzz/a00000009.gdbtablx";
    WriteFile(kTable, table);
    WriteFile(kTablx, tablx);
    std::string failure;
    CPLPushErrorHandlerEx(NoteFailure, &failure);
    OGREnvelope all;
    tarvik::catalog::ValueRangesScan values;
    bool found = false, finite = true;
    {
        const GDALDatasetUniquePtr dataset(
            GDALDataset::Open(kTable, GDAL_OF_VECTOR | GDAL_OF_READONLY));
        OGRLayer* layer = dataset && dataset->GetLayerCount() == 1 ? dataset->GetLayer(0) : nullptr;
        if (layer == nullptr) std::abort();
        // A system's text GDAL cannot parse fails the open, not the scan.
        failure.clear();
        // As the extent's own scan reads them: without the attributes.
        std::vector<const char*> ignored;
        OGRFeatureDefn& definition = *layer->GetLayerDefn();
        for (int i = 0; i < definition.GetFieldCount(); ++i)
            ignored.push_back(definition.GetFieldDefn(i)->GetNameRef());
        ignored.push_back("OGR_STYLE");
        ignored.push_back(nullptr);
        layer->SetIgnoredFields(ignored.data());
        for (const OGRFeatureUniquePtr& feature : *layer) {
            const OGRGeometry* geometry = feature->GetGeometryRef();
            if (geometry == nullptr || geometry->IsEmpty()) continue;
            OGREnvelope part;
            geometry->getEnvelope(&part);
            all.Merge(part);
            finite = values.add(*geometry) && finite;
            found = true;
        }
    }
    CPLPopErrorHandler();
    VSIRmdirRecursive("/vsimem/fuzz");
    if (!failure.empty() || !found || !Same(all.MinX, extent.MinX) ||
        !Same(all.MinY, extent.MinY) || !Same(all.MaxX, extent.MaxX) ||
        !Same(all.MaxY, extent.MaxY) || !finite || !SameRange(ours.z, values.ranges().z) ||
        !SameRange(ours.m, values.ranges().m)) {
        std::fprintf(stderr, "ours %.17g %.17g %.17g %.17g, GDAL's %.17g %.17g %.17g %.17g %s%s\n",
                     extent.MinX, extent.MinY, extent.MaxX, extent.MaxY, all.MinX, all.MinY,
                     all.MaxX, all.MaxY, failure.c_str(), found ? "" : ", GDAL found no geometry");
        const auto& z = values.ranges().z;
        const auto& m = values.ranges().m;
        std::fprintf(
            stderr,
            "ours Z %s %.17g %.17g M %s %.17g %.17g, GDAL's Z %s %.17g %.17g M %s %.17g %.17g%s\n",
            ours.z ? "" : "none", ours.z ? ours.z->min : 0, ours.z ? ours.z->max : 0,
            ours.m ? "" : "none", ours.m ? ours.m->min : 0, ours.m ? ours.m->max : 0,
            z ? "" : "none", z ? z->min : 0, z ? z->max : 0, m ? "" : "none", m ? m->min : 0,
            m ? m->max : 0, finite ? "" : ", not finite to GDAL");
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    GDALAllRegister();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::span<const std::uint8_t> rest(data + 4, size - 4);
    const std::uint32_t split = (std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8 |
                                 std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 24) %
                                std::uint32_t(rest.size() + 1);
    const FileGdbTableExtent ours = tarvik::catalog::ReadFileGdbTable(
        rest.first(split), rest.subspan(split), [](double) { return true; });
    if (ours.outcome == FileGdbTableExtent::Outcome::Found)
        CheckWithGdal(rest.first(split), rest.subspan(split), ours);
    return 0;
}
