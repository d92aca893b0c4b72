#include "import/catalog/geojson_file_extent.h"

#include <QFileInfo>

#include "import/catalog/catalog_failure.h"
#include "import/catalog/formats.h"
#include "import/catalog/geojson_extent.h"

namespace tarvik::catalog {

bool UsesGeoJsonText(const QString& path) {
    const Format* format = FormatOfName(QFileInfo(path).fileName(), false);
    return format != nullptr && format->extent == ExtentMethod::GeoJsonText;
}

std::optional<Extent> ReadGeoJsonFileExtent(const QString& path, const Progress& progress) {
    const GeoJsonExtentResult result = ReadGeoJsonExtent(path.toStdString(), progress);
    using Status = GeoJsonExtentResult::Status;
    switch (result.status) {
        case Status::Extent:
            return Extent{result.minX, result.minY, result.maxX, result.maxY};
        case Status::Cancelled:
            return std::nullopt;
        case Status::NoGeometry:
            // GDAL names the layer after the file.
            RaiseNoFeatures(QFileInfo(path).completeBaseName());
        case Status::Failed:
            break;
    }
    RaiseCannotRead(path, QString::fromStdString(result.message));
}

}  // namespace tarvik::catalog
