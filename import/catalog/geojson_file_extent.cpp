#include "import/catalog/geojson_file_extent.h"

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QFileInfo>
#include <algorithm>
#include <atomic>

#include "base/file_name_bytes.h"
#include "import/catalog/formats.h"
#include "import/catalog/gdal_open.h"
#include "import/catalog/source_access.h"
#include "import/catalog/spatial_reference.h"
#include "import/failure/catalog_failure.h"
#include "import/gdal/gdal_error_capture.h"
#include "import/geojson/geojson_extent.h"
#include "import/geojsonseq/geojsonseq_extent.h"

namespace tarvik::catalog {
namespace {

// Removes the in-memory file on every path.
class MemoryFile {
  public:
    MemoryFile(std::string path, const std::string& text) : path_(std::move(path)) {
        VSIFCloseL(VSIFileFromMemBuffer(path_.c_str(),
                                        reinterpret_cast<GByte*>(const_cast<char*>(text.data())),
                                        vsi_l_offset(text.size()), FALSE));
    }
    ~MemoryFile() { VSIUnlink(path_.c_str()); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    const char* path() const { return path_.c_str(); }

  private:
    std::string path_;
};

}  // namespace

bool UsesGeoJsonText(const QString& path) {
    // The reader reads files on disk; GDAL's virtual files stay with GDAL,
    // which also decides which of them may be read.
    if (path.startsWith(u"/vsi")) return false;
    const Format* format = FormatOfName(QFileInfo(path).fileName(), false);
    return format != nullptr && (format->extent == ExtentMethod::GeoJsonText ||
                                 format->extent == ExtentMethod::GeoJsonSequence);
}

std::optional<CoordinateSystem> GeoJsonCoordinateSystem(const std::string& crsJson) {
    // GDAL's reading of a "crs" member has many forms (names, EPSG codes,
    // links, CRS84 taken as EPSG:4326, unknown names as WGS 84): an empty
    // collection with the same member, opened by GDAL's own driver, gives
    // exactly its answer without reading the data a second time.
    std::string text = R"({"type":"FeatureCollection",)";
    if (!crsJson.empty()) text += R"("crs":)" + crsJson + ",";
    text += R"("features":[]})";
    static std::atomic<unsigned> counter{0};
    const MemoryFile file("/vsimem/tarvik_geojson_crs_" + std::to_string(counter++) + ".geojson",
                          text);
    GdalErrorCapture quiet;
    EnsureGdalDrivers();
    const char* const drivers[] = {"GeoJSON", nullptr};
    const GDALDatasetUniquePtr dataset(GDALDataset::Open(
        file.path(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, drivers));
    if (!dataset || dataset->GetLayerCount() != 1) return std::nullopt;
    return DescribeSpatialReference(dataset->GetLayer(0)->GetSpatialRef());
}

GeoJsonFileExtent ReadGeoJsonFileExtent(const QString& path, const Progress& progress) {
    RequireReadableSource(path);
    const std::string name = EncodeFileName(path).toStdString();
    const Format* format = FormatOfName(QFileInfo(path).fileName(), false);
    GeoJsonExtentResult result;
    result.status = GeoJsonExtentResult::Status::LeftToGdal;
    // What the sequence reader cannot judge, the GeoJSON reader judges on
    // one thread, or leaves to GDAL.
    double reached = 0;  // progress never goes back when the second reader starts over
    const GeoJsonProgress forward = [&](double fraction) {
        reached = std::max(reached, fraction);
        return !progress || progress(reached);
    };
    if (format != nullptr && format->extent == ExtentMethod::GeoJsonSequence)
        result = ReadGeoJsonSeqExtent(name, forward);
    if (result.status == GeoJsonExtentResult::Status::LeftToGdal)
        result = ReadGeoJsonExtent(name, forward);
    using Status = GeoJsonExtentResult::Status;
    switch (result.status) {
        case Status::Extent: {
            const GdalErrorCapture capture;
            std::optional<CoordinateSystem> system = GeoJsonCoordinateSystem(result.crsJson);
            if (const QString refusal = capture.projRefusal(); !refusal.isEmpty())
                RaiseCannotRead(path, refusal);
            ZmRanges ranges;
            if (result.hasZ) ranges.z = ValueRange{result.minZ, result.maxZ};
            return {false, DatasetExtent{Extent{result.minX, result.minY, result.maxX, result.maxY},
                                         std::move(system),
                                         {},
                                         ranges}};
        }
        case Status::Cancelled:
            return {false, std::nullopt};
        case Status::LeftToGdal:
            return {true, std::nullopt};
        case Status::NoGeometry:
            // GDAL names the layer after the file.
            RaiseNoFeatures(QFileInfo(path).completeBaseName());
        case Status::Failed:
            break;
    }
    RaiseCannotRead(path, QString::fromStdString(result.message));
}

}  // namespace tarvik::catalog
