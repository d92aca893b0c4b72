// ReadExtent: the true extent of a picked dataset.

#include "analysis/failure.h"
#include "import/catalog/catalog.h"
#include "import/catalog/catalog_failure.h"
#include "import/catalog/catalog_path.h"
#include "import/catalog/catalog_target.h"
#include "import/catalog/gdal_error_capture.h"
#include "import/catalog/geojson_file_extent.h"
#include "import/catalog/layer_extent.h"
#include "import/catalog/progress_pacer.h"
#include "import/catalog/raster_extent.h"

namespace tarvik::catalog {

std::optional<Extent> ReadExtent(const QString& catalogPath, const Progress& progress) {
    const SourceItem parts = SplitCatalogPath(catalogPath);
    if (IsPlainFolder(parts))
        RaiseCannotRead(catalogPath, QStringLiteral("a folder is not a dataset"));
    if (parts.item.isEmpty() && UsesGeoJsonText(parts.source))
        return ReadGeoJsonFileExtent(parts.source, progress);
    GdalErrorCapture capture;
    CatalogTarget target = OpenCatalogTarget(parts, capture);
    GDALDataset& dataset = *target.dataset;

    if (target.scope == CatalogTarget::Scope::Source && target.layers.empty()) {
        if (const std::optional<Extent> raster = RasterExtent(dataset)) return raster;
        raiseExceptionOnDataset();
    }
    const std::vector<OGRLayer*> spatial = SpatialLayers(target.layers);
    if (spatial.empty()) raiseExceptionOnDataset();

    ProgressPacer pacer(progress, int(spatial.size()));
    OGREnvelope extent;
    bool found = false;
    for (std::size_t i = 0; i < spatial.size(); ++i) {
        pacer.beginPart(int(i));
        const LayerExtent layer =
            ReadLayerExtent(dataset, *spatial[i], pacer, capture, parts.source);
        if (layer.outcome == LayerExtent::Outcome::Cancelled) return std::nullopt;
        if (layer.outcome == LayerExtent::Outcome::Found) {
            extent.Merge(layer.extent);
            found = true;
        }
    }
    if (!found) RaiseNoFeatures(spatial.size() == 1 ? LayerName(*spatial.front()) : target.name);
    return Extent{extent.MinX, extent.MinY, extent.MaxX, extent.MaxY};
}

}  // namespace tarvik::catalog
