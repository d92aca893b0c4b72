// The CSV extent reader on arbitrary file text, held to GDAL's scan of the
// same file, opened with the options Tarvik gives the driver: wherever ours
// is Found or finds no geometry, GDAL must read the file without a failure
// and give the same extent and Z and M ranges, bit for bit.

#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>
#include <unistd.h>

#include <QString>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "import/catalog/coordinate_columns.h"
#include "import/catalog/formats.h"
#include "import/catalog/value_ranges_scan.h"
#include "import/csv/csv_layer_extent.h"

namespace {

using Outcome = tarvik::csv::CsvTextExtent::Outcome;

// Dereferenced without a check, so the formats table must keep an entry with coordinate columns
// for a .csv name.
const tarvik::catalog::CoordinateColumns& Columns() {
    return *tarvik::catalog::FormatOfName(QStringLiteral("a.csv"), false)->columns;
}

// The pointers in the list borrow from the option strings, which outlive the call, and both arrays
// end in a null as GDAL expects. Naming the one driver keeps any other from claiming the bytes.
GDALDatasetUniquePtr Open(const std::string& path) {
    const std::vector<std::string> options = tarvik::catalog::CoordinateOpenOptions(Columns());
    std::vector<const char*> list;
    for (const std::string& option : options) list.push_back(option.c_str());
    list.push_back(nullptr);
    const char* const drivers[] = {"CSV", nullptr};
    return GDALDatasetUniquePtr(
        GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, drivers, list.data()));
}

// Only ever raises the flag whose address was pushed with the handler; warnings leave it alone,
// and clearing it is the caller's part.
void CountFailure(CPLErr severity, CPLErrorNum, const char*) {
    if (severity >= CE_Failure) *static_cast<bool*>(CPLGetErrorHandlerUserData()) = true;
}

void Require(bool condition) {
    if (!condition) std::abort();
}

// Stricter than ==: 0.0 and -0.0 differ here, while a NaN equals another of the same bits.
bool Same(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool SameRange(const tarvik::csv::ValueBounds& ours,
               const std::optional<tarvik::ValueRange>& gdal) {
    if (!gdal) return !ours.any();
    return ours.any() && Same(ours.min, gdal->min) && Same(ours.max, gdal->max);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool registered = (GDALAllRegister(), true);
    (void)registered;
    // The process id keeps fuzzers running side by side off one another's file; within a process
    // each input overwrites the last.
    static const std::string path =
        (access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) +
        "/tarvik_fuzz_csv_" + std::to_string(getpid()) + ".csv";
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before GDAL opens the path.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    bool failed = false;
    CPLPushErrorHandlerEx(CountFailure, &failed);
    GDALDatasetUniquePtr dataset = Open(path);
    if (!dataset || dataset->GetLayerCount() != 1) {
        // The handler points at a local of this call, so every way out has to pop it.
        CPLPopErrorHandler();
        return 0;
    }
    OGRLayer& layer = *dataset->GetLayer(0);
    const tarvik::catalog::CoordinateColumns& c = Columns();
    const tarvik::csv::CsvColumnNames names{
        {c.x.begin(), c.x.end()}, {c.y.begin(), c.y.end()}, {c.geometry.begin(), c.geometry.end()}};
    const tarvik::csv::CsvTextExtent ours =
        tarvik::csv::ReadLayerCsvExtent(*dataset, layer, names, [](double) { return true; });
    // Any other outcome claims nothing about the file, so there is nothing to compare.
    if (ours.outcome == Outcome::Found || ours.outcome == Outcome::NoGeometries) {
        // Failures raised by the open or by our reader are forgotten; from here only GDAL's scan
        // counts.
        failed = false;
        OGREnvelope extent;
        tarvik::catalog::ValueRangesScan values;
        bool found = false;
        for (const auto& feature : layer) {
            const OGRGeometry* geometry = feature->GetGeometryRef();
            if (geometry == nullptr || geometry->IsEmpty()) continue;
            Require(values.add(*geometry));
            OGREnvelope envelope;
            geometry->getEnvelope(&envelope);
            extent.Merge(envelope);
            found = true;
        }
        Require(!failed);
        // Holds both ways: Found with no geometry in GDAL's scan aborts, and so does NoGeometries
        // when the scan meets one.
        Require(found == (ours.outcome == Outcome::Found));
        if (found) {
            Require(Same(extent.MinX, ours.bounds.minX) && Same(extent.MinY, ours.bounds.minY) &&
                    Same(extent.MaxX, ours.bounds.maxX) && Same(extent.MaxY, ours.bounds.maxY));
            Require(SameRange(ours.z, values.ranges().z) && SameRange(ours.m, values.ranges().m));
        }
    }
    CPLPopErrorHandler();
    return 0;
}
